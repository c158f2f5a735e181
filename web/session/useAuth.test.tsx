import { act, render, renderHook, waitFor } from "@testing-library/react";
import { fake, type Answer } from "./testing/fakePlatform";
vi.mock("../platform", async () => (await import("./testing/fakePlatform")).platformModule);

type Auth = typeof import("./useAuth");
type Usage = typeof import("./usageEvents");
let auth: Auth;
let usage: Usage;
let session: typeof import("./session");

beforeEach(async () => {
  fake.reset();
  fake.route("/v11/log", { status: 200 });
  vi.resetModules(); // a fresh page: checking, no listener
  auth = await import("./useAuth");
  usage = await import("./usageEvents");
  session = await import("./session");
});

const info = (body: unknown, status = 200): Answer => ({ status, body });
const refused = info({ success: false, code: 401 }, 401);
const snapshot = () => auth.getAuthSnapshot();
const settle = () => act(() => new Promise((r) => setTimeout(r, 10)));
const infoRequests = () => fake.sent("/v11/get-user-info");

function storeTokens(token = "stored", refresh = "stored-r") {
  fake.keyring.set("access_token", token);
  fake.keyring.set("refresh_token", refresh);
}

async function mountAndCheck() {
  const hook = renderHook(() => auth.useAuth());
  await waitFor(() => expect(hook.result.current.isChecking).toBe(false));
  return hook;
}

describe("the initial check", () => {
  it("is one request for every component of the page", async () => {
    storeTokens();
    fake.route("/v11/get-user-info", info({ success: true, data: { id: 7 } }));
    function User() {
      auth.useAuth();
      return null;
    }
    render(
      <>
        <User />
        <User />
      </>,
    );
    await waitFor(() => expect(snapshot().isChecking).toBe(false));
    renderHook(() => auth.useAuth()); // a later user starts no check
    await settle();
    expect(infoRequests()).toHaveLength(1);
    expect(snapshot()).toEqual({ token: "stored", isLoggedIn: true, isChecking: false });
  });

  it.each<[string, (() => void) | undefined, Answer | "down", { token: string; isLoggedIn: boolean }, boolean]>([
    ["no stored token: signed out without a request", () => fake.keyring.clear(), undefined as never, { token: "", isLoggedIn: false }, false],
    ["an accepted token", undefined, info({ success: true, data: { id: 1 } }), { token: "stored", isLoggedIn: true }, true],
    ["an ok answer refusing in its envelope still counts", undefined, info({ success: false }), { token: "stored", isLoggedIn: true }, true],
    ["an ok answer that is not JSON still counts", undefined, { status: 200, raw: "<html>" }, { token: "stored", isLoggedIn: true }, true],
    ["no network: signed out, the tokens stay", undefined, "down", { token: "", isLoggedIn: false }, true],
    ["a server error: signed out, the tokens stay", undefined, info({ success: false }, 500), { token: "", isLoggedIn: false }, true],
    ["a refused token with a refused refresh: signed out, the tokens deleted", () => fake.route("/v11/refresh-token", refused), refused, { token: "", isLoggedIn: false }, false],
    ["a refused token without refresh token: signed out, the tokens deleted", () => fake.keyring.delete("refresh_token"), refused, { token: "", isLoggedIn: false }, false],
  ])("%s", async (_, arrange, answer, expected, tokensStay) => {
    storeTokens();
    arrange?.();
    if (answer === "down") fake.networkDown.add("/v11/get-user-info");
    else if (answer) fake.route("/v11/get-user-info", answer);
    const hasTokens = fake.keyring.has("access_token");
    await mountAndCheck();
    await settle();
    expect(snapshot()).toEqual({ ...expected, isChecking: false });
    expect(fake.keyring.has("access_token")).toBe(tokensStay && hasTokens);
    if (!tokensStay && hasTokens) expect(fake.emitted).toContainEqual({ event: "auth-changed", payload: { token: "" } });
  });

  it("ends signed in with the renewed token when the stored one had expired", async () => {
    storeTokens("expired", "r1");
    fake.route("/v11/get-user-info", (r) => (r.headers.authorization === "Bearer fresh" ? info({ success: true, data: { id: 3 } }) : refused));
    fake.route("/v11/refresh-token", info({ success: true, data: { access_token: "fresh", refresh_token: "r2" } }));
    await mountAndCheck();
    await settle();
    expect(snapshot()).toEqual({ token: "fresh", isLoggedIn: true, isChecking: false });
    expect(fake.sent("/v11/refresh-token")).toHaveLength(1);
  });

  describe("a credential store that cannot be read", () => {
    const allRetries = () => ({ timeout: session.tokenReadAttempts * session.tokenReadRetryMs + 2000 });

    it("is read again while the check lasts, and a later read signs in", async () => {
      storeTokens();
      fake.route("/v11/get-user-info", info({ success: true }));
      fake.keyringFails.read = true;
      const hook = renderHook(() => auth.useAuth());
      await act(() => new Promise((r) => setTimeout(r, session.tokenReadRetryMs / 2)));
      expect(hook.result.current.isChecking).toBe(true);
      fake.keyringFails.read = false;
      await waitFor(() => expect(hook.result.current).toMatchObject({ token: "stored", isLoggedIn: true }), allRetries());
    });

    it("that never answers leaves the page signed out, the stored tokens kept", async () => {
      storeTokens();
      fake.keyringFails.read = true;
      const hook = renderHook(() => auth.useAuth());
      await waitFor(() => expect(hook.result.current.isChecking).toBe(false), allRetries());
      expect(snapshot()).toEqual({ token: "", isLoggedIn: false, isChecking: false });
      expect(fake.keyring.has("access_token")).toBe(true);
      expect(infoRequests()).toHaveLength(0);
    }, 10000);
  });

  describe("a credential store that does not answer", () => {
    let answer!: () => void;
    beforeEach(() => {
      storeTokens();
      fake.route("/v11/get-user-info", info({ success: true }));
      fake.keyringGate = new Promise((resolve) => (answer = resolve));
      vi.useFakeTimers();
    });
    afterEach(() => vi.useRealTimers());
    const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

    it("is waited for a few seconds, then the page goes on signed out; its late answer signs in", async () => {
      const hook = renderHook(() => auth.useAuth());
      await pass(session.tokenReadLimitMs - 1);
      expect(hook.result.current.isChecking).toBe(true);
      await pass(1);
      expect(snapshot()).toEqual({ token: "", isLoggedIn: false, isChecking: false });
      expect(fake.keyring.has("access_token")).toBe(true);

      await act(async () => answer());
      await pass(10);
      expect(hook.result.current).toMatchObject({ token: "stored", isLoggedIn: true, isChecking: false });
    });

    it.each<[string, () => unknown, { token: string; isLoggedIn: boolean }]>([
      ["a sign-in in another window", () => auth.applyAuthChanged("elsewhere"), { token: "elsewhere", isLoggedIn: true }],
      [
        "a sign-in here and a sign-out",
        () => {
          auth.setAuthSnapshot({ token: "mine", isLoggedIn: true, isChecking: false });
          auth.setAuthSnapshot({ token: "", isLoggedIn: false, isChecking: false });
        },
        { token: "", isLoggedIn: false },
      ],
    ])("answering after %s changes nothing", async (_, meanwhile, expected) => {
      renderHook(() => auth.useAuth());
      await pass(session.tokenReadLimitMs);
      await act(async () => void meanwhile());
      await act(async () => answer());
      await pass(10);
      expect(snapshot()).toEqual({ ...expected, isChecking: false });
      expect(infoRequests()).toHaveLength(0);
    });
  });

  it.each<[unknown, number]>([
    [12, 12],
    ["12", 12],
    [0, 5],
    [-3, 5],
    ["x", 5],
    [true, 5],
    [undefined, 5],
  ])("data.id %j makes the usage user id %i", async (id, expected) => {
    usage.setUsageUserId(5);
    storeTokens();
    fake.route("/v11/get-user-info", info({ success: true, data: { id } }));
    await mountAndCheck();
    expect(usage.getUsageUserId()).toBe(expected);
  });
});

describe("auth-changed", () => {
  it.each<[string, () => void, unknown, { token: string; isLoggedIn: boolean; isChecking: boolean }]>([
    ["a token while checking signs in", () => undefined, { token: "b" }, { token: "b", isLoggedIn: true, isChecking: false }],
    ["an empty token while checking changes nothing", () => undefined, { token: "" }, { token: "", isLoggedIn: false, isChecking: true }],
    ["a missing payload reads as empty", () => undefined, null, { token: "", isLoggedIn: false, isChecking: true }],
    ["another token replaces the token", () => auth.setAuthSnapshot({ token: "a", isLoggedIn: true, isChecking: false }), { token: "b" }, { token: "b", isLoggedIn: true, isChecking: false }],
    ["an empty token signs out", () => auth.setAuthSnapshot({ token: "a", isLoggedIn: true, isChecking: false }), {}, { token: "", isLoggedIn: false, isChecking: false }],
  ])("%s", async (_, arrange, payload, expected) => {
    fake.route("/v11/get-user-info", info({ success: true }));
    fake.keyringFails.read = true; // the check never ends by itself
    arrange();
    renderHook(() => auth.useAuth());
    await settle();
    act(() => fake.deliver("auth-changed", payload));
    expect(snapshot()).toEqual(expected);
  });

  it("the same token again causes no render", async () => {
    storeTokens();
    fake.route("/v11/get-user-info", info({ success: true }));
    let renders = 0;
    renderHook(() => {
      renders++;
      return auth.useAuth();
    });
    await waitFor(() => expect(snapshot().isLoggedIn).toBe(true));
    const before = renders;
    act(() => fake.deliver("auth-changed", { token: "stored" }));
    act(() => fake.deliver("auth-changed", { token: "" }));
    act(() => fake.deliver("auth-changed", { token: "" }));
    expect(renders).toBe(before + 1);
    expect(snapshot().isChecking).toBe(false);
  });
});

describe("sign-in and sign-out", () => {
  it("handleLoginSuccess stores the pair, signs in, broadcasts, reports the sign-in and learns the user id", async () => {
    fake.keyringFails.read = true;
    fake.route("/v11/get-user-info", info({ success: true, data: { id: 10001 } }));
    const hook = renderHook(() => auth.useAuth());
    fake.keyringFails.read = false;
    await act(() => hook.result.current.handleLoginSuccess("new", "new-r"));
    expect(Object.fromEntries(fake.keyring)).toEqual({ access_token: "new", refresh_token: "new-r" });
    expect(hook.result.current).toMatchObject({ token: "new", isLoggedIn: true, isChecking: false });
    expect(fake.emitted[0]).toEqual({ event: "auth-changed", payload: { token: "new" } });
    await settle();
    const [login] = fake.sent("/v11/log");
    expect(login.body).toMatchObject({ event: "desktop_login" });
    expect(infoRequests().at(-1)?.headers.authorization).toBe("Bearer new");
    expect(usage.getUsageUserId()).toBe(10001);
  });

  it("handleLoginSuccess leaves the user signed out when the tokens cannot be stored", async () => {
    await mountAndCheck();
    fake.keyringFails.write = true;
    await expect(auth.handleLoginSuccess("new", "r")).rejects.toBeDefined();
    expect(snapshot().isLoggedIn).toBe(false);
    expect(fake.emitted).toEqual([]);
  });

  it("clearAuth deletes the tokens, resets the user id, signs out and broadcasts an empty token", async () => {
    storeTokens();
    fake.route("/v11/get-user-info", info({ success: true, data: { id: 9 } }));
    const hook = await mountAndCheck();
    await act(() => hook.result.current.clearAuth());
    expect(fake.keyring.size).toBe(0);
    expect(usage.getUsageUserId()).toBe(0);
    expect(hook.result.current).toMatchObject({ token: "", isLoggedIn: false, isChecking: false });
    expect(fake.emitted.at(-1)).toEqual({ event: "auth-changed", payload: { token: "" } });
  });

  it("clearAuth that cannot delete the tokens fails and changes nothing", async () => {
    storeTokens();
    fake.route("/v11/get-user-info", info({ success: true, data: { id: 9 } }));
    await mountAndCheck();
    fake.keyringFails.delete = true;
    await expect(auth.clearAuth()).rejects.toBeDefined();
    expect(snapshot().isLoggedIn).toBe(true);
    expect(usage.getUsageUserId()).toBe(9);
    expect(fake.emitted).toEqual([]);
  });
});
