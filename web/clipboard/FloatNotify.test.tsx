import { useLayoutEffect } from "react";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { makeFakePlatform } from "./testing/fakePlatform";

const mocks = vi.hoisted(() => ({ fake: undefined as unknown as ReturnType<typeof makeFakePlatform> }));
vi.mock("../platform", async () => {
  const { makeFakePlatform, platformModule } = await import("./testing/fakePlatform");
  mocks.fake = makeFakePlatform();
  return platformModule(mocks.fake);
});
vi.mock("../session/usageEvents", () => ({ track: vi.fn() }));

import { FloatNotify } from "./FloatNotify";
import { useFloatNotice } from "./useFloatNotice";

const link = "https://www.kimi.com/share/abc";
const linkMessage = "检测到 Kimi 分享链接，可解析转换";
const markdownMessage = "检测到 AI 回答，可转换为文档";
const markdown = "## 回答\n1. 第一步";

// One second at a time: each tick renders the next number, which sets the next timer.
async function seconds(n: number) {
  for (let i = 0; i < n; i++) await act(() => vi.advanceTimersByTimeAsync(1000));
}
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const row = () => document.querySelector(".float-notify");
const messageText = () => document.querySelector(".float-notify__text")?.textContent;
const countdown = () => document.querySelector(".float-notify__countdown")?.textContent;
const hides = () => mocks.fake.window.hide.mock.calls.length;
const detect = (content: string, kind: string) =>
  act(() => mocks.fake.emitNative("clipboard-detected", { content, kind }));

async function mount(initial: unknown) {
  mocks.fake.answer("get_latest_clipboard", () => initial);
  render(<FloatNotify />);
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  mocks.fake.reset();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("FloatNotify", () => {
  it("names the platform of a share link, counts 5 to 1 and then hides its window", async () => {
    await mount({ content: link, kind: "link" });
    expect(messageText()).toBe(linkMessage);
    const shown = [countdown()];
    for (let i = 0; i < 4; i++) {
      await seconds(1);
      shown.push(countdown());
    }
    expect(shown).toEqual(["5s", "4s", "3s", "2s", "1s"]);
    expect(hides()).toBe(0);
    await seconds(1);
    expect(row()).toBeNull();
    expect(hides()).toBe(1);
  });

  it("renders one row: dot, message, countdown, 转换 and the close button", async () => {
    await mount({ content: link, kind: "link" });
    // The message in phrases, so that a second line starts at one.
    expect([...document.querySelectorAll(".float-notify__phrase")].map((p) => p.textContent)).toEqual([
      "检测到 Kimi 分享链接，",
      "可解析转换",
    ]);
    const parts = [...row()!.children].map((el) => el.className);
    expect(parts).toEqual([
      "float-notify__dot",
      "float-notify__text",
      "float-notify__countdown",
      "float-notify__btn-convert",
      "float-notify__btn-close",
    ]);
    expect(screen.getByRole("button", { name: "转换" })).toHaveClass("float-notify__btn-convert");
    const close = screen.getByRole("button", { name: "关闭" });
    expect(close.querySelector("svg")).toHaveAttribute("width", "15");
  });

  it.each([
    ["a share link", { content: link, kind: "link" }, linkMessage, true],
    ["a Markdown answer", { content: markdown, kind: "markdown" }, markdownMessage, false],
  ])("转换 for %s opens the panel with autoParseLink and dismisses", async (_, entry, message, autoParseLink) => {
    await mount(entry);
    expect(messageText()).toBe(message);
    fireEvent.click(screen.getByRole("button", { name: "转换" }));
    await flush();
    expect(mocks.fake.callsOf("open_convert_panel")).toEqual([{ autoParseLink }]);
    expect(row()).toBeNull();
    expect(hides()).toBe(1);
  });

  it("a failing 转换 leaves the notice counting down", async () => {
    await mount({ content: link, kind: "link" });
    mocks.fake.answer("open_convert_panel", () => Promise.reject("面板打开失败"));
    await seconds(1);
    fireEvent.click(screen.getByRole("button", { name: "转换" }));
    await flush();
    expect(countdown()).toBe("4s");
    expect(hides()).toBe(0);
    await seconds(4);
    expect(row()).toBeNull();
    expect(hides()).toBe(1);
  });

  it("the close button dismisses at once", async () => {
    await mount({ content: markdown, kind: "markdown" });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    await flush();
    expect(row()).toBeNull();
    expect(hides()).toBe(1);
  });

  it("a new item while the count shows 2 restarts it at 5 with the new message", async () => {
    await mount({ content: link, kind: "link" });
    await seconds(3);
    expect(countdown()).toBe("2s");
    await detect(markdown, "markdown");
    expect(countdown()).toBe("5s");
    expect(messageText()).toBe(markdownMessage);
    await seconds(4);
    expect(countdown()).toBe("1s");
    expect(hides()).toBe(0);
    await seconds(1);
    expect(hides()).toBe(1);
  });

  it("draws a new item's message with the count back at 5 from its first commit", async () => {
    const drawn: string[] = [];
    function Recorder() {
      const notice = useFloatNotice();
      const frame = `${notice.message} ${notice.countdown}s`;
      useLayoutEffect(() => {
        if (notice.visible) drawn.push(frame);
      });
      return null;
    }
    mocks.fake.answer("get_latest_clipboard", () => ({ content: link, kind: "link" }));
    render(<Recorder />);
    await flush();
    await seconds(3);
    await detect(markdown, "markdown");
    expect(drawn.find((frame) => frame.startsWith(markdownMessage))).toBe(`${markdownMessage} 5s`);
  });

  it("the same item while showing changes nothing; after a dismissal it shows again", async () => {
    await mount({ content: link, kind: "link" });
    await seconds(2);
    await detect(link, "link");
    expect(countdown()).toBe("3s");
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    await flush();
    await detect(link, "link");
    expect(messageText()).toBe(linkMessage);
    expect(countdown()).toBe("5s");
  });

  it.each([
    ["nothing was detected", null],
    ["the latest item is one this page rejects", { content: "https://new.example/share/1", kind: "link" }],
  ])("hides its window as soon as the hook is ready when %s", async (_, initial) => {
    await mount(initial);
    expect(row()).toBeNull();
    expect(hides()).toBe(1);
  });

  it("hides the window brought up for a rejected item while no notice shows, not while one does", async () => {
    await mount({ content: link, kind: "link" });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    await flush();
    expect(hides()).toBe(1);
    await detect("纯文本，没有格式", "markdown");
    expect(hides()).toBe(2);

    await detect(markdown, "markdown");
    expect(messageText()).toBe(markdownMessage);
    await detect("https://new.example/share/1", "link");
    expect(hides()).toBe(2);
    expect(messageText()).toBe(markdownMessage);
  });

  const handOnto = (x = 40) => {
    fireEvent.mouseMove(row()!, { screenX: x, screenY: 30 });
    fireEvent.mouseMove(row()!, { screenX: x + 5, screenY: 32 });
  };

  it("holds the count while the pointer rests on the notice and goes on from there when it leaves", async () => {
    await mount({ content: link, kind: "link" });
    await seconds(1);
    handOnto();
    await seconds(8);
    expect(countdown()).toBe("4s");
    expect(hides()).toBe(0);
    fireEvent.mouseLeave(row()!);
    await seconds(1);
    expect(countdown()).toBe("3s");
    await seconds(3);
    expect(row()).toBeNull();
    expect(hides()).toBe(1);
  });

  it.each([
    ["a single move at a standing point", () => fireEvent.mouseMove(row()!, { screenX: 40, screenY: 30 })],
    ["moves repeating one point", () => [1, 2, 3].forEach(() => fireEvent.mouseMove(row()!, { screenX: 40, screenY: 30 }))],
  ])("%s does not hold the count", async (_, move) => {
    await mount({ content: link, kind: "link" });
    move();
    await seconds(5);
    expect(row()).toBeNull();
  });

  it("a notice dismissed under the pointer leaves the next one counting", async () => {
    await mount({ content: link, kind: "link" });
    handOnto();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    await flush();
    await detect(markdown, "markdown");
    expect(messageText()).toBe(markdownMessage);
    await seconds(5);
    expect(row()).toBeNull();
  });

  it("a new item while the pointer rests on the notice counts again from 5", async () => {
    await mount({ content: link, kind: "link" });
    handOnto();
    await seconds(3);
    expect(countdown()).toBe("5s");
    await detect(markdown, "markdown");
    await seconds(5);
    expect(row()).toBeNull();
  });

});
