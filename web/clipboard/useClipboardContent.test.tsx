import { act, renderHook, waitFor } from "@testing-library/react";
import type { makeFakePlatform } from "./testing/fakePlatform";

const mocks = vi.hoisted(() => ({
  fake: undefined as unknown as ReturnType<typeof makeFakePlatform>,
  track: vi.fn(),
}));
vi.mock("../platform", async () => {
  const { makeFakePlatform, platformModule } = await import("./testing/fakePlatform");
  mocks.fake = makeFakePlatform();
  return platformModule(mocks.fake);
});
vi.mock("../session/usageEvents", () => ({ track: mocks.track }));

const link = "https://chat.deepseek.com/share/abc";
const markdown = "# 周报\n- 进展";

// The module reads the page's hash once when it loads, so each test loads it for its own page.
async function loadHook(hash = "#/float-notify") {
  window.location.hash = hash;
  vi.resetModules();
  return import("./useClipboardContent");
}

async function mountHook(initial: unknown = null, hash?: string) {
  const { useClipboardContent } = await loadHook(hash);
  mocks.fake.answer("get_latest_clipboard", () => initial);
  const hook = renderHook(() => useClipboardContent());
  await waitFor(() => expect(hook.result.current.isReady).toBe(true));
  await waitFor(() => expect(mocks.fake.listenerCount("clipboard-detected")).toBe(1));
  const detect = (content: string, kind = "link") => act(() => mocks.fake.emitNative("clipboard-detected", { content, kind }));
  return { hook, detect, state: () => hook.result.current };
}

beforeEach(() => {
  mocks.fake?.reset();
  mocks.track.mockReset();
});
afterEach(() => {
  window.location.hash = "";
});

describe("useClipboardContent", () => {
  it("starts empty and becomes ready when nothing was detected yet", async () => {
    const { state } = await mountHook(null);
    expect(state()).toMatchObject({ content: "", kind: null, hasNew: false, isReady: true });
  });

  it("becomes ready, empty, when get_latest_clipboard fails", async () => {
    const { useClipboardContent } = await loadHook();
    mocks.fake.answer("get_latest_clipboard", () => Promise.reject("boom"));
    const hook = renderHook(() => useClipboardContent());
    await waitFor(() => expect(hook.result.current.isReady).toBe(true));
    expect(hook.result.current.content).toBe("");
  });

  it.each([
    ["a link entry: the link alone", { content: `看看 ${link}。`, kind: "link" }, link, "link"],
    ["a markdown entry: the whole text", { content: `\n${markdown}\n  `, kind: "markdown" }, `\n${markdown}\n  `, "markdown"],
  ])("takes the item detected before mount: %s", async (_, entry, content, kind) => {
    const { state } = await mountHook(entry);
    expect(state()).toMatchObject({ content, kind, hasNew: true, rejectedCount: 0 });
  });

  it.each([
    ["a link of a host this page does not know", { content: "https://new.example/share/1", kind: "link" }],
    ["a link entry whose text holds no https link", { content: "http://chat.deepseek.com/share/abc", kind: "link" }],
    ["markdown the native test accepts but this one rejects", { content: "#\u0085标题\n- 项", kind: "markdown" }],
    ["an entry without text", { content: null, kind: "markdown" }],
  ])("ignores %s, counting it as rejected", async (_, entry) => {
    const { state, detect } = await mountHook(null);
    await detect(entry.content as string, entry.kind);
    expect(state()).toMatchObject({ content: "", kind: null, hasNew: false, rejectedCount: 1 });
  });

  it("follows clipboard-detected: a later item replaces the earlier one", async () => {
    const { state, detect } = await mountHook({ content: link, kind: "link" });
    await detect(markdown, "markdown");
    expect(state()).toMatchObject({ content: markdown, kind: "markdown", hasNew: true });
    await detect(`${link}?x=1 后面`, "link");
    expect(state()).toMatchObject({ content: `${link}?x=1`, kind: "link", hasNew: true });
  });

  it("the same link twice while new changes nothing; after clearNew it is new again", async () => {
    const { state, detect } = await mountHook(null);
    await detect(link);
    const first = state();
    await detect(link);
    expect(state()).toBe(first);
    act(() => state().clearNew());
    expect(state()).toMatchObject({ content: link, kind: "link", hasNew: false });
    await detect(link);
    expect(state().hasNew).toBe(true);
  });

  it("a rejected item leaves the accepted one as it was", async () => {
    const { state, detect } = await mountHook({ content: link, kind: "link" });
    await detect("https://new.example/share/1");
    expect(state()).toMatchObject({ content: link, kind: "link", hasNew: true, rejectedCount: 1 });
  });

  it("an event and a late initial answer: the one accepted last wins", async () => {
    const { useClipboardContent } = await loadHook();
    let answer!: (entry: unknown) => void;
    mocks.fake.answer("get_latest_clipboard", () => new Promise((resolve) => (answer = resolve)));
    const hook = renderHook(() => useClipboardContent());
    await waitFor(() => expect(mocks.fake.listenerCount("clipboard-detected")).toBe(1));
    act(() => mocks.fake.emitNative("clipboard-detected", { content: markdown, kind: "markdown" }));
    await act(async () => answer({ content: link, kind: "link" }));
    expect(hook.result.current).toMatchObject({ content: link, kind: "link", isReady: true });
  });

  it("in the panel, reports items that arrive by event, not the one read at mount", async () => {
    const { detect } = await mountHook({ content: link, kind: "link" }, "#/convert-panel");
    expect(mocks.track).not.toHaveBeenCalled();
    await detect(markdown, "markdown");
    await detect("https://new.example/share/1");
    expect(mocks.track.mock.calls).toEqual([["desktop_clipboard_detected", { kind: "markdown" }]]);
  });

  it("in the float-notify page, reports nothing", async () => {
    const { detect } = await mountHook(null, "#/float-notify");
    await detect(link);
    expect(mocks.track).not.toHaveBeenCalled();
  });

  it.each([
    ["#/convert-panel", true],
    ["#/float-notify", false],
    ["#/convert-panel/", false],
    ["", false],
  ])("isConvertPanelWindow for the hash %j is %s", async (hash, expected) => {
    expect((await loadHook(hash)).isConvertPanelWindow).toBe(expected);
  });

  it("stops listening on unmount, also when unmounted before the listener was registered", async () => {
    const { hook } = await mountHook(null);
    hook.unmount();
    expect(mocks.fake.listenerCount("clipboard-detected")).toBe(0);

    const { useClipboardContent } = await loadHook();
    let registered!: () => void;
    mocks.fake.listen.mockImplementationOnce(async (event, handler) => {
      await new Promise<void>((resolve) => (registered = resolve));
      return mocks.fake.listen(event, handler);
    });
    const early = renderHook(() => useClipboardContent());
    early.unmount();
    await act(async () => registered());
    await waitFor(() => expect(mocks.fake.listenerCount("clipboard-detected")).toBe(0));
  });
});
