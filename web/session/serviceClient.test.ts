import { fake, serviceOrigin, type Answer } from "./testing/fakePlatform";
vi.mock("../platform", async () => (await import("./testing/fakePlatform")).platformModule);

type Client = typeof import("./serviceClient");
let client: Client;

beforeEach(async () => {
  fake.reset();
  vi.resetModules(); // each test is a fresh page
  client = await import("./serviceClient");
});

const refused: Answer = { status: 401, body: { success: false, code: 401, message: "登录已过期，请重新登录" } };
const newPair: Answer = { status: 200, body: { success: true, data: { access_token: "new-access", refresh_token: "new-refresh" } } };

function signedIn(refresh = "old-refresh") {
  fake.keyring.set("access_token", "old-access");
  fake.keyring.set("refresh_token", refresh);
  fake.file("auth.json").set("device_id", "desktop_stored");
}

// The info route refuses the old token and accepts the new one.
function infoAcceptsOnly(token: string, otherwise: Answer = refused) {
  fake.route("/v11/get-user-info", (r) => (r.headers.authorization === `Bearer ${token}` ? { status: 200, body: { success: true, data: { id: 1 } } } : otherwise));
}

async function getInfo(onAuthFail = vi.fn()) {
  const result = await client.authedFetch("/v11/get-user-info", { method: "GET" }, "old-access", onAuthFail).then(
    (answer) => ({ status: answer.status }),
    (error: unknown) => ({ error: String(error) }),
  );
  await new Promise((r) => setTimeout(r, 0));
  return { result, onAuthFail };
}

describe("authedFetch", () => {
  it("sends the JSON content type, the caller's headers and the bearer token, which replaces the caller's", async () => {
    fake.route("/v11/extract-url", { status: 200, body: { success: true } });
    await client.authedFetch(
      "/v11/extract-url",
      { method: "POST", body: '{"url":"x"}', headers: { "content-type": "text/plain", Authorization: "Basic x", "X-Extra": "1" } },
      "tok",
      vi.fn(),
    );
    await client.authedFetch("/v11/extract-url", { method: "GET" }, "tok", vi.fn());
    const [post, get] = fake.requests;
    expect(post).toMatchObject({ method: "POST", url: `${serviceOrigin}/v11/extract-url`, body: { url: "x" } });
    expect(post.headers).toEqual({ "content-type": "text/plain", authorization: "Bearer tok", "x-extra": "1" });
    expect(get.headers).toEqual({ "content-type": "application/json", authorization: "Bearer tok" });
  });

  it.each([200, 204, 403, 404, 500])("hands a %i answer back without a refresh", async (status) => {
    signedIn();
    fake.route("/v11/get-user-info", { status, body: { success: false } });
    const { result, onAuthFail } = await getInfo();
    expect(result).toEqual({ status });
    expect(fake.sent("/v11/refresh-token")).toHaveLength(0);
    expect(onAuthFail).not.toHaveBeenCalled();
  });

  it("renews once on 401: the refresh request, the saved pair, the broadcast and the retry with the new token", async () => {
    signedIn();
    infoAcceptsOnly("new-access");
    fake.route("/v11/refresh-token", newPair);
    const { result, onAuthFail } = await getInfo();
    expect(result).toEqual({ status: 200 });
    const [refresh] = fake.sent("/v11/refresh-token");
    expect(refresh.method).toBe("POST");
    expect(refresh.headers).toEqual({ "content-type": "application/json" });
    expect(JSON.stringify(refresh.body)).toBe('{"token":"old-access","refreshToken":"old-refresh","deviceId":"desktop_stored"}');
    expect(Object.fromEntries(fake.keyring)).toEqual({ access_token: "new-access", refresh_token: "new-refresh" });
    expect(fake.emitted).toEqual([{ event: "auth-changed", payload: { token: "new-access" } }]);
    expect(fake.sent("/v11/get-user-info").map((r) => r.headers.authorization)).toEqual(["Bearer old-access", "Bearer new-access"]);
    expect(onAuthFail).not.toHaveBeenCalled();
  });

  // Each failure row: what the client meets, what the caller gets, whether the session is ended.
  it.each<[string, () => void, { status: number } | "fails", boolean, string]>([
    ["the first request fails on the network", () => fake.networkDown.add("/v11/get-user-info"), "fails", false, "old-access"],
    ["401 and no stored refresh token", () => fake.keyring.delete("refresh_token"), { status: 401 }, true, "old-access"],
    ["401 and an empty refresh token", () => fake.keyring.set("refresh_token", ""), { status: 401 }, true, "old-access"],
    ["the refresh request fails on the network", () => fake.networkDown.add("/v11/refresh-token"), "fails", false, "old-access"],
    ["the refresh is refused", () => fake.route("/v11/refresh-token", refused), { status: 401 }, true, "old-access"],
    ["the refresh answers 500", () => fake.route("/v11/refresh-token", { status: 500, body: newPair.body }), { status: 401 }, true, "old-access"],
    ["the refresh answer is not JSON", () => fake.route("/v11/refresh-token", { status: 200, raw: "<html>" }), "fails", false, "old-access"],
    ["the refresh answer holds no pair", () => fake.route("/v11/refresh-token", { status: 200, body: { success: true, data: {} } }), { status: 401 }, true, "old-access"],
    ["saving the new pair fails", () => ((fake.keyringFails.write = true), fake.route("/v11/refresh-token", newPair)), "fails", false, "old-access"],
    [
      "the retry fails on the network",
      () => {
        fake.route("/v11/refresh-token", () => (fake.networkDown.add("/v11/get-user-info"), newPair));
      },
      "fails",
      false,
      "new-access",
    ],
    ["the retry is answered 401", () => fake.route("/v11/refresh-token", newPair), { status: 401 }, false, "new-access"],
  ])("%s", async (_, arrange, expected, endsSession, storedToken) => {
    signedIn();
    fake.route("/v11/get-user-info", refused);
    arrange();
    const { result, onAuthFail } = await getInfo();
    if (expected === "fails") expect(result).toHaveProperty("error");
    else expect(result).toEqual(expected);
    expect(onAuthFail).toHaveBeenCalledTimes(endsSession ? 1 : 0);
    expect(fake.keyring.get("access_token")).toBe(storedToken);
    expect(fake.sent("/v11/refresh-token").length).toBeLessThanOrEqual(1);
    expect(fake.emitted.length).toBe(storedToken === "new-access" ? 1 : 0);
  });

  it("returns the 401 before a slow sign-out has finished", async () => {
    signedIn("");
    fake.route("/v11/get-user-info", refused);
    let finish!: () => void;
    const onAuthFail = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const answer = await client.authedFetch("/v11/get-user-info", { method: "GET" }, "old-access", onAuthFail);
    expect(answer.status).toBe(401);
    expect(onAuthFail).toHaveBeenCalledTimes(1);
    finish();
  });

  it("lets a failing sign-out pass without a trace", async () => {
    signedIn("");
    fake.route("/v11/get-user-info", refused);
    const throwing = () => {
      throw new Error("keyring gone");
    };
    const rejecting = () => Promise.reject(new Error("keyring gone"));
    for (const onAuthFail of [throwing, rejecting])
      expect((await client.authedFetch("/v11/get-user-info", { method: "GET" }, "old-access", onAuthFail)).status).toBe(401);
  });
});

describe("fetchLoginToken", () => {
  it.each<[string, Answer | "down", string | null | "fails"]>([
    ["a login token", { status: 200, body: { success: true, data: { login_token: "lt-1" } } }, "lt-1"],
    ["a refusal", { status: 200, body: { success: false, data: { login_token: "lt-1" } } }, null],
    ["no success", { status: 200, body: { data: { login_token: "lt-1" } } }, null],
    ["an empty login token", { status: 200, body: { success: true, data: { login_token: "" } } }, null],
    ["a non-text login token", { status: 200, body: { success: true, data: { login_token: 5 } } }, null],
    ["a status that is not ok", { status: 500, body: { success: true, data: { login_token: "lt-1" } } }, null],
    ["an answer that is not JSON", { status: 200, raw: "oops" }, "fails"],
    ["a network failure", "down", "fails"],
  ])("%s", async (_, answer, expected) => {
    if (answer === "down") fake.networkDown.add("/v11/get-login-token");
    else fake.route("/v11/get-login-token", answer);
    const result = await client.fetchLoginToken("tok", vi.fn()).catch(() => "fails");
    expect(result).toBe(expected);
    const [sent] = fake.sent("/v11/get-login-token");
    expect(sent).toMatchObject({ method: "POST", body: { source: "desktop" } });
    expect(sent.headers.authorization).toBe("Bearer tok");
  });
});

describe("getDeviceId", () => {
  const shape = /^desktop_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it("answers the stored identifier as it is stored", async () => {
    fake.file("auth.json").set("device_id", " desktop_kept ");
    expect(await client.getDeviceId()).toBe(" desktop_kept ");
    expect(fake.saved.has("auth.json")).toBe(false);
  });

  it.each([
    ["nothing", undefined],
    ["blanks", "   "],
    ["a number", 12],
  ])("stores a new identifier where the file holds %s, and keeps it", async (_, stored) => {
    if (stored !== undefined) fake.file("auth.json").set("device_id", stored);
    const [first, second] = await Promise.all([client.getDeviceId(), client.getDeviceId()]);
    expect(first).toMatch(shape);
    expect(second).toBe(first);
    expect(fake.saved.get("auth.json")).toEqual({ device_id: first });
    vi.resetModules();
    const nextPage = await import("./serviceClient");
    expect(await nextPage.getDeviceId()).toBe(first);
  });

  it("falls back to the page's own identifier when the store fails: the same in a page, another in the next page", async () => {
    fake.storeFails.load = true;
    const a = await client.getDeviceId();
    const b = await client.getDeviceId();
    expect(a).toMatch(shape);
    expect(b).toBe(a);
    vi.resetModules();
    expect(await (await import("./serviceClient")).getDeviceId()).not.toBe(a);
  });

  it("without a UUID source uses the time and eight base-36 characters", async () => {
    vi.stubGlobal("crypto", {});
    try {
      fake.storeFails.load = true;
      expect(await client.getDeviceId()).toMatch(/^desktop_\d{13}_[0-9a-z]{8}$/);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("does not wait for a store slower than 1500 ms, which still stores the same identifier", async () => {
    vi.useFakeTimers();
    try {
      fake.storeDelay = 1000; // load, get: two calls, 2000 ms
      let answer: string | undefined;
      void client.getDeviceId().then((id) => (answer = id));
      await vi.advanceTimersByTimeAsync(1499);
      expect(answer).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(answer).toMatch(shape);
      await vi.advanceTimersByTimeAsync(3000);
      expect(fake.saved.get("auth.json")).toEqual({ device_id: answer });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the token items", () => {
  it("saves, reads and deletes both items", async () => {
    await client.saveTokens("a", "r");
    expect([await client.readSessionToken(), await client.readRefreshToken()]).toEqual(["a", "r"]);
    await client.deleteTokens();
    expect([await client.readSessionToken(), await client.readRefreshToken()]).toEqual([null, null]);
  });

  it.each<[string, Record<string, unknown>, Record<string, string>, [string | null, string | null]]>([
    ["moves an earlier install's pair into the credential store", { token: "old-a", refresh_token: "old-r" }, {}, ["old-a", "old-r"]],
    ["keeps a token already in the credential store", { token: "old-a", refresh_token: "old-r" }, { access_token: "kept", refresh_token: "kept-r" }, ["kept", "kept-r"]],
    ["moves a token without refresh token with an empty one", { token: "old-a" }, {}, ["old-a", ""]],
    ["drops an empty token", { token: "", refresh_token: "old-r" }, {}, [null, null]],
  ])("%s and leaves only device_id in the file", async (_, legacy, stored, expected) => {
    const file = fake.file("auth.json");
    file.set("device_id", "desktop_x");
    for (const [key, value] of Object.entries(legacy)) file.set(key, value);
    for (const [key, value] of Object.entries(stored)) fake.keyring.set(key, value);
    expect(await client.readSessionToken()).toBe(expected[0]);
    expect(await client.readRefreshToken()).toBe(expected[1]);
    expect(fake.saved.get("auth.json")).toEqual({ device_id: "desktop_x" });
  });

  it("keeps the plain-text pair in the file when the credential store cannot take it", async () => {
    fake.file("auth.json").set("token", "old-a");
    fake.file("auth.json").set("refresh_token", "old-r");
    fake.keyringFails.write = true;
    await expect(client.saveTokens("n", "m")).rejects.toBeDefined();
    expect(Object.fromEntries(fake.file("auth.json"))).toEqual({ token: "old-a", refresh_token: "old-r" });
    expect(fake.saved.has("auth.json")).toBe(false);
  });

  it("reads the credential store while auth.json is looked at: one round of the file's reads", async () => {
    vi.useFakeTimers();
    try {
      fake.storeDelay = 1000; // load, then both legacy items at once
      fake.keyring.set("access_token", "a");
      let answer: string | null | undefined;
      void client.readSessionToken().then((token) => (answer = token));
      await vi.advanceTimersByTimeAsync(1999);
      expect(answer).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(answer).toBe("a");
    } finally {
      vi.useRealTimers();
    }
  });

  it("still reaches the credential store when auth.json cannot be opened", async () => {
    fake.storeFails.load = true;
    fake.keyring.set("access_token", "a");
    expect(await client.readSessionToken()).toBe("a");
  });
});
