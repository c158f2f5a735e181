import { articlePlainText, writeArticleClipboard } from "./writeArticleClipboard";

const html = '<section style="color: red;"><p>Hello <strong>world</strong> &amp; 1 &lt; 2</p></section>';
const plain = "Hello world &amp; 1 &lt; 2";

describe("articlePlainText", () => {
  it.each([
    [html, plain],
    ['<p title="a>b">t</p>', 'b">t'],
    ["x<br>y<hr/>z", "xyz"],
    ["1 < 2 and no closing", "1 < 2 and no closing"],
    ["a > b <i>c</i>", "a > b c"],
    ["line\n<span>two</span>\n", "line\ntwo\n"],
  ])("removes the tags of %j", (input, expected) => {
    expect(articlePlainText(input)).toBe(expected);
  });
});

class FakeClipboardItem {
  constructor(readonly items: Record<string, Blob>) {}
  get types() {
    return Object.keys(this.items);
  }
}

describe("writeArticleClipboard with clipboard items", () => {
  const write = vi.fn<(items: FakeClipboardItem[]) => Promise<void>>();

  beforeEach(() => {
    write.mockReset();
    vi.stubGlobal("ClipboardItem", FakeClipboardItem);
    Object.defineProperty(navigator, "clipboard", { value: { write }, configurable: true });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    Reflect.deleteProperty(navigator, "clipboard");
  });

  it("writes one item with the HTML and plain-text flavours", async () => {
    write.mockResolvedValue(undefined);
    const execCommand = vi.fn(() => true);
    document.execCommand = execCommand;
    await writeArticleClipboard(html);
    expect(write).toHaveBeenCalledTimes(1);
    const [items] = write.mock.calls[0];
    expect(items).toHaveLength(1);
    const item = items[0];
    expect(item.types.sort()).toEqual(["text/html", "text/plain"]);
    expect(item.items["text/html"].type).toBe("text/html");
    expect(await item.items["text/html"].text()).toBe(html);
    expect(await item.items["text/plain"].text()).toBe(plain);
    expect(execCommand).not.toHaveBeenCalled();
  });

  it("fails when the write is refused, without a second attempt", async () => {
    write.mockRejectedValue(new DOMException("denied", "NotAllowedError"));
    const execCommand = vi.fn(() => true);
    document.execCommand = execCommand;
    await expect(writeArticleClipboard(html)).rejects.toThrow("denied");
    expect(write).toHaveBeenCalledTimes(1);
    expect(execCommand).not.toHaveBeenCalled();
  });
});

describe("writeArticleClipboard through the copy command", () => {
  type Captured = { data: Map<string, string>; prevented: boolean };

  // A copy command that fires the document's copy event, as the engine does, and reports `result`.
  function copyCommand(result: boolean, captured: Captured[]) {
    return vi.fn((command: string) => {
      expect(command).toBe("copy");
      const data = new Map<string, string>();
      const event = new Event("copy", { cancelable: true });
      Object.defineProperty(event, "clipboardData", {
        value: { setData: (type: string, value: string) => data.set(type, value) },
      });
      document.dispatchEvent(event);
      captured.push({ data, prevented: event.defaultPrevented });
      return result;
    });
  }

  beforeEach(() => {
    vi.stubGlobal("ClipboardItem", undefined);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("fills the copy event with both flavours and removes its listener", async () => {
    const captured: Captured[] = [];
    document.execCommand = copyCommand(true, captured);
    await writeArticleClipboard(html);
    expect(captured).toHaveLength(1);
    expect(Object.fromEntries(captured[0].data)).toEqual({ "text/html": html, "text/plain": plain });
    expect(captured[0].prevented).toBe(true);

    document.execCommand("copy");
    expect(captured[1].data.size).toBe(0);
    expect(captured[1].prevented).toBe(false);
  });

  it.each([
    ["reports failure", () => copyCommand(false, [])],
    [
      "throws",
      () =>
        vi.fn((): boolean => {
          throw new Error("not allowed");
        }),
    ],
  ])("fails when the copy command %s, and removes its listener", async (_name, command) => {
    document.execCommand = command();
    await expect(writeArticleClipboard(html)).rejects.toThrow();
    const captured: Captured[] = [];
    document.execCommand = copyCommand(true, captured);
    document.execCommand("copy");
    expect(captured[0].data.size).toBe(0);
  });

  it("fails with the message shown to the user", async () => {
    document.execCommand = copyCommand(false, []);
    await expect(writeArticleClipboard(html)).rejects.toThrow("复制失败");
  });
});
