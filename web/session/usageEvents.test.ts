import { fake, serviceOrigin } from "./testing/fakePlatform";
vi.mock("../platform", async () => (await import("./testing/fakePlatform")).platformModule);

type Usage = typeof import("./usageEvents");
let usage: Usage;

beforeEach(async () => {
  fake.reset();
  fake.route("/v11/log", { status: 200, body: { success: true, data: null } });
  fake.file("auth.json").set("device_id", "desktop_dev");
  vi.resetModules();
  usage = await import("./usageEvents");
});

const settle = () => new Promise((r) => setTimeout(r, 0));
const posted = () => fake.sent("/v11/log");
const names = () => posted().map((r) => (r.body as { event: string }).event).sort();

describe("track", () => {
  it("posts the event body without authorization, keys in order, undefined properties left out", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)");
    usage.setUsageUserId(10001);
    await usage.track("desktop_parse_link", { ok: true, platform: "deepseek", missing: undefined });
    const [request] = posted();
    expect(request.url).toBe(`${serviceOrigin}/v11/log`);
    expect(request.method).toBe("POST");
    expect(request.headers).toEqual({ "content-type": "application/json" });
    expect(JSON.stringify(request.body)).toBe(
      `{"event":"desktop_parse_link","platform":5,"user_id":10001,"session_id":"${usage.usageSessionId}",` +
        `"properties":{"device_id":"desktop_dev","os":"macos","app_version":"1.0.0","ok":true,"platform":"deepseek"}}`,
    );
    expect(usage.usageSessionId).toMatch(/^sess_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", ""],
  ])("names the system of %s %j", (agent, os) => {
    expect(usage.operatingSystem(agent)).toBe(os);
  });

  it.each([
    [12, 12],
    [0, 0],
    [-5, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("setUsageUserId(%s) makes the user id %s", async (id, expected) => {
    usage.setUsageUserId(99);
    usage.setUsageUserId(id);
    await usage.track("desktop_login");
    expect((posted()[0].body as { user_id: number }).user_id).toBe(expected);
  });

  it("asks the version once per page, and a failing version command gives an empty one for the rest of the page", async () => {
    const version = vi.fn(() => {
      throw "no version";
    });
    fake.commands.set("get_app_version", version);
    await usage.track("a");
    await usage.track("b");
    expect(posted().map((r) => (r.body as { properties: { app_version: string } }).properties.app_version)).toEqual(["", ""]);
    expect(version).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the service is unreachable", () => fake.networkDown.add("/v11/log")],
    ["the service refuses", () => fake.route("/v11/log", { status: 500, raw: "down" })],
    ["the device identifier cannot be read", () => (fake.storeFails.load = true)],
  ])("never fails when %s", async (_, arrange) => {
    arrange();
    await expect(usage.track("desktop_convert", { format: "pdf" })).resolves.toBeUndefined();
  });
});

describe("trackInstallAndDailyActive", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  const today = () => usage.localDay(new Date());

  it.each<[string, Record<string, unknown>, string[]]>([
    ["the first launch", {}, ["desktop_active", "desktop_install"]],
    ["a later page of the same day", { installed: true, last_active: "TODAY" }, []],
    ["the first page of a later day", { installed: true, last_active: "2020-01-01" }, ["desktop_active"]],
    ["an install flag that is not true", { installed: "yes", last_active: "TODAY" }, ["desktop_install"]],
  ])("%s sends %j", async (_, stored, expected) => {
    const file = fake.file("track.json");
    for (const [key, value] of Object.entries(stored)) file.set(key, value === "TODAY" ? today() : value);
    await usage.trackInstallAndDailyActive();
    await usage.trackInstallAndDailyActive(); // only the first call of a page acts
    await settle();
    expect(names()).toEqual(expected);
    expect(fake.saved.get("track.json")).toEqual({ installed: true, last_active: today() });
  });

  it("counts days in local time: shortly after local midnight it is the new day", async () => {
    vi.stubEnv("TZ", "Asia/Shanghai");
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-01T16:30:00Z")); // 00:30 on 2 March in Shanghai
    fake.file("track.json").set("installed", true);
    fake.file("track.json").set("last_active", "2026-03-01");
    await usage.trackInstallAndDailyActive();
    await settle();
    expect(fake.saved.get("track.json")?.last_active).toBe("2026-03-02");
    expect(names()).toEqual(["desktop_active"]);
  });

  it("writes the day with two-digit month and day", () => {
    expect(usage.localDay(new Date(2026, 0, 5, 12))).toBe("2026-01-05");
  });

  it("sends what it decided before a failing save, and the next launch reports the installation again", async () => {
    fake.storeFails.save = true;
    await usage.trackInstallAndDailyActive();
    await settle();
    expect(names()).toEqual(["desktop_active", "desktop_install"]);
    expect(fake.saved.has("track.json")).toBe(false);

    fake.files.delete("track.json"); // the next launch reads what is on disk: nothing
    fake.storeFails.save = false;
    fake.requests.length = 0;
    vi.resetModules();
    await (await import("./usageEvents")).trackInstallAndDailyActive();
    await settle();
    expect(names()).toEqual(["desktop_active", "desktop_install"]);
  });

  it("sends nothing when track.json cannot be opened", async () => {
    fake.storeFails.load = true;
    await expect(usage.trackInstallAndDailyActive()).resolves.toBeUndefined();
    await settle();
    expect(posted()).toEqual([]);
  });
});
