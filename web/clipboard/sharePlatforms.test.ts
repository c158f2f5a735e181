import nativeStates from "../../src/clipboard/states.cpp?raw";
import { jsonResponse, makeFakePlatform, memoryStore } from "./testing/fakePlatform";

const platform = vi.hoisted(() => ({ fake: undefined as unknown as ReturnType<typeof makeFakePlatform> }));
vi.mock("../platform", async () => {
  const { makeFakePlatform, platformModule } = await import("./testing/fakePlatform");
  platform.fake = makeFakePlatform();
  return platformModule(platform.fake);
});

// A fresh module for every test: the current list is module state that starts as the built-in one.
let shares: typeof import("./sharePlatforms");
beforeEach(async () => {
  vi.resetModules();
  shares = await import("./sharePlatforms");
  platform.fake.reset();
});

describe("the built-in list", () => {
  it("holds the native watcher's built-in hosts, in the same order", () => {
    const body = /default_share_hosts\(\)\s*\{([\s\S]*?)\};/.exec(nativeStates)![1];
    const nativeHosts = [...body.replace(/\/\/.*$/gm, "").matchAll(/"([^"]+)"/g)].map((m) => m[1]);
    expect(shares.defaultSharePlatforms.map((p) => p.host)).toEqual(nativeHosts);
    expect(nativeHosts).toHaveLength(14);
  });

  it("gives nine display names in order of first appearance", () => {
    expect(shares.sharePlatformNames()).toEqual([
      "DeepSeek", "豆包", "Kimi", "腾讯元宝", "千问", "智谱清言", "文心一言", "腾讯ima", "夸克",
    ]);
  });

  it.each([
    ["wenxin", "yiyan.baidu.com"],
    ["kimi", "www.kimi.com"],
    ["", undefined],
    [undefined, undefined],
    ["unknown", undefined],
  ])("findPlatformById(%j) gives the row of %j", (id, host) => {
    expect(shares.findPlatformById(id)?.host).toBe(host);
  });

  it.each([
    ["https://chat.deepseek.com/share/abc", "DeepSeek"],
    ["看这个：https://YB.Tencent.com/s/1。", "腾讯元宝"],
    ["https://example.com/share/abc", "AI"],
    ["no link at all", "AI"],
  ])("platformNameOfText(%j) is %j", (text, name) => {
    expect(shares.platformNameOfText(text)).toBe(name);
  });
});

describe("extractShareLink", () => {
  const link = "https://chat.deepseek.com/share/abc";
  it.each([
    ["a link alone", link, link],
    ["a link amid text", `看看这个 ${link} 不错`, link],
    ["the link among lines", `标题\n\n${link}\n结束`, link],
    ["path, query and fragment kept", "https://yiyan.baidu.com/share/1?from=x#top", "https://yiyan.baidu.com/share/1?from=x#top"],
    ["the second link when the first host is unlisted", "https://example.com/a https://www.doubao.com/thread/1", "https://www.doubao.com/thread/1"],
    ["a trailing 。 dropped", `${link}。`, link],
    ["every trailing mark of the twelve dropped", `${link}),，。；;！!？?]}`, link],
    ["a full-width closing parenthesis kept", `（${link}）`, `${link}）`],
    ["a full stop kept", `${link}.`, `${link}.`],
    ["Chinese text right after the link kept", `${link}看看`, `${link}看看`],
    ["an upper-case host, as written", "https://CHAT.DeepSeek.COM/share/abc", "https://CHAT.DeepSeek.COM/share/abc"],
    ["user information and a port", "https://me:pw@chat.deepseek.com:8443/share/abc", "https://me:pw@chat.deepseek.com:8443/share/abc"],
    ["a match that is no URL skipped", "https://[bad/ https://kimi.moonshot.cn/share/1", "https://kimi.moonshot.cn/share/1"],
    ["http:// never", "http://chat.deepseek.com/share/abc", null],
    ["HTTPS:// in capitals never", "HTTPS://chat.deepseek.com/share/abc", null],
    ["an unlisted host", "https://example.com/share/abc", null],
    ["a sub-domain of a listed host", "https://evil.chat.deepseek.com/share/abc", null],
    ["a listed host as a prefix of another", "https://chat.deepseek.com.example.com/share/abc", null],
    ["a host with a trailing dot", "https://chat.deepseek.com./share/abc", null],
    ["white space only", " \n\t ", null],
    ["empty", "", null],
    // Where the front end's rules differ from the native watcher's:
    ["a share link inside another link's query is not tried (natively it is)", `https://example.com/?to=${link}`, null],
    ["a backslash ends the host, natively too", "https://chat.deepseek.com\\share\\abc", "https://chat.deepseek.com\\share\\abc"],
    ["a backslash before an @ leaves the host in front, natively too", "https://evil.example\\@chat.deepseek.com/s/1", null],
    ["a port above 65535 is no URL, natively too", "https://chat.deepseek.com:99999999/s", null],
    ["port 65536 is no URL", "https://chat.deepseek.com:65536/s", null],
    ["port 65535", "https://chat.deepseek.com:65535/s", "https://chat.deepseek.com:65535/s"],
    ["a port with leading zeros", "https://chat.deepseek.com:000443/s", "https://chat.deepseek.com:000443/s"],
    ["a port with a letter is no URL", "https://chat.deepseek.com:44a/s", null],
    ["an empty port", "https://chat.deepseek.com:/s", "https://chat.deepseek.com:/s"],
    ["a percent-encoded host is decoded (natively it is not)", "https://chat%2Edeepseek.com/share/abc", "https://chat%2Edeepseek.com/share/abc"],
    ["U+0085 does not end the link (natively it does)", `${link}\u0085next`, `${link}\u0085next`],
    ["U+FEFF ends the link (natively it does not)", `${link}\uFEFFnext`, link],
  ])("%s", (_, text, expected) => {
    expect(shares.extractShareLink(text)).toBe(expected);
  });
});

describe("refreshSharePlatforms", () => {
  const stored = [{ host: "stored.example", platform: "stored", name: "Stored", extra: 1 }];
  const served = [
    { host: "chat.deepseek.com", platform: "deepseek", name: "DeepSeek" },
    { host: "new.example", platform: "new", name: "新平台" },
  ];
  const pushes = () => platform.fake.callsOf("set_ai_share_hosts").map((a) => a.hosts);
  const serve = (body: unknown, status = 200) => platform.fake.fetch.mockResolvedValue(jsonResponse(body, status));
  const withStore = (store: ReturnType<typeof memoryStore>) => platform.fake.Store.load.mockResolvedValue(store);

  it("asks the service's public list without authorisation and opens the store without saving on change", async () => {
    serve({ success: true, data: { platforms: served } });
    withStore(memoryStore());
    await shares.refreshSharePlatforms();
    expect(platform.fake.fetch).toHaveBeenCalledWith("https://service.test/v11/public/share-platforms");
    expect(platform.fake.Store.load).toHaveBeenCalledWith("share-platforms.json", { autoSave: false, defaults: {} });
  });

  it("uses and pushes the stored list, then replaces, pushes and stores a valid service list", async () => {
    const store = memoryStore({ platforms: stored });
    withStore(store);
    let answer!: (value: unknown) => void;
    platform.fake.fetch.mockReturnValue(new Promise((resolve) => (answer = resolve)));

    const refresh = shares.refreshSharePlatforms();
    await vi.waitFor(() => expect(pushes()).toEqual([["stored.example"]]));
    expect(shares.extractShareLink("https://stored.example/s/1")).toBe("https://stored.example/s/1");
    expect(shares.extractShareLink("https://www.kimi.com/share/1")).toBeNull();

    answer(jsonResponse({ success: true, code: 0, data: { platforms: served } }));
    await refresh;
    expect(pushes()).toEqual([["stored.example"], ["chat.deepseek.com", "new.example"]]);
    expect(shares.sharePlatformNames()).toEqual(["DeepSeek", "新平台"]);
    expect(store.saved.get("platforms")).toEqual(served);
  });

  it("pushes the built-in hosts when nothing is stored", async () => {
    withStore(memoryStore());
    await shares.refreshSharePlatforms();
    expect(pushes()).toEqual([shares.defaultSharePlatforms.map((p) => p.host)]);
  });

  it.each([
    ["an empty list", { success: true, data: { platforms: [] } }, 200],
    ["a row without name", { success: true, data: { platforms: [{ host: "a.example", platform: "a" }] } }, 200],
    ["a row that is null", { success: true, data: { platforms: [served[0], null] } }, 200],
    ["a host that is no text", { success: true, data: { platforms: [{ host: 1, platform: "a", name: "A" }] } }, 200],
    ["no platforms", { success: true, data: {} }, 200],
    ["success not true", { success: false, data: { platforms: served } }, 200],
    ["an HTTP failure", { success: true, data: { platforms: served } }, 503],
    ["a body that is not JSON", "<html>502</html>", 200],
  ])("ignores %s: the stored list stays in use and in the file", async (_, body, status) => {
    const store = memoryStore({ platforms: stored });
    withStore(store);
    serve(body, status);
    await expect(shares.refreshSharePlatforms()).resolves.toBeUndefined();
    expect(pushes()).toEqual([["stored.example"]]);
    expect(shares.sharePlatformList).toEqual(stored);
    expect(store.set).not.toHaveBeenCalled();
    expect(store.saved.get("platforms")).toEqual(stored);
  });

  it("an unreachable service: the stored list is used and pushed once, silently", async () => {
    withStore(memoryStore({ platforms: stored }));
    platform.fake.fetch.mockRejectedValue(new TypeError("connection refused"));
    await expect(shares.refreshSharePlatforms()).resolves.toBeUndefined();
    expect(pushes()).toEqual([["stored.example"]]);
  });

  it("ignores a stored value that is no valid list", async () => {
    withStore(memoryStore({ platforms: [{ host: "x.example" }] }));
    await shares.refreshSharePlatforms();
    expect(pushes()).toEqual([shares.defaultSharePlatforms.map((p) => p.host)]);
  });

  it("a store that cannot be opened: the service list is used and pushed, not kept", async () => {
    serve({ success: true, data: { platforms: served } });
    await expect(shares.refreshSharePlatforms()).resolves.toBeUndefined();
    expect(pushes()).toEqual([shares.defaultSharePlatforms.map((p) => p.host), ["chat.deepseek.com", "new.example"]]);
    expect(shares.sharePlatformList).toEqual(served);
  });

  it.each([["get"], ["save"]] as const)("a store whose %s fails: silent, the service list still used", async (op) => {
    withStore(memoryStore({ platforms: stored }, [op]));
    serve({ success: true, data: { platforms: served } });
    await expect(shares.refreshSharePlatforms()).resolves.toBeUndefined();
    expect(shares.sharePlatformList).toEqual(served);
    expect(pushes().at(-1)).toEqual(["chat.deepseek.com", "new.example"]);
  });

  it("a failed push is ignored", async () => {
    platform.fake.answer("set_ai_share_hosts", () => Promise.reject("分享域名状态锁定失败"));
    await expect(shares.pushShareHosts(served)).resolves.toBeUndefined();
  });

  it("a service host written with capitals never matches", async () => {
    serve({ success: true, data: { platforms: [{ host: "Chat.DeepSeek.com", platform: "deepseek", name: "DeepSeek" }] } });
    await shares.refreshSharePlatforms();
    expect(shares.findPlatformByHost("chat.deepseek.com")).toBeUndefined();
    expect(shares.extractShareLink("https://chat.deepseek.com/share/abc")).toBeNull();
  });
});
