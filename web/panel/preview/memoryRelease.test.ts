import { act, render, waitFor } from "@testing-library/react";
import { onTestFinished } from "vitest";
import { createElement } from "react";

const K = 1024;

// Each case: the lengths of the texts drawn in turn, and which of them ask for the release.
const cases: { name: string; drawn: number[]; asks: number[] }[] = [
  { name: "a short text after a long one", drawn: [10, 1000 * K, 40], asks: [2] },
  { name: "short texts only", drawn: [10, 200 * K, 40, 255 * K, 10], asks: [] },
  { name: "a quarter of the long one", drawn: [1024 * K, 256 * K], asks: [1] },
  { name: "more than a quarter", drawn: [1024 * K, 257 * K, 300 * K], asks: [] },
  { name: "once per long text", drawn: [512 * K, 10, 10, 20], asks: [1] },
  { name: "the longest since the last release counts", drawn: [400 * K, 200 * K, 90 * K], asks: [2] },
  { name: "a long text again after a release", drawn: [300 * K, 5, 300 * K, 5], asks: [1, 3] },
];

describe("textDrawn", () => {
  beforeEach(() => {
    vi.resetModules();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  async function load() {
    const module = await import("./memoryRelease");
    const asked: number[] = [];
    const listener = () => asked.push(Date.now());
    document.addEventListener(module.memoryReleaseEvent, listener);
    onTestFinished(() => document.removeEventListener(module.memoryReleaseEvent, listener));
    return { ...module, asked };
  }

  it.each(cases)("$name", async ({ drawn, asks }) => {
    const { textDrawn, releaseQuietMs, asked } = await load();
    const askedAt: number[] = [];
    for (let current = 0; current < drawn.length; current += 1) {
      textDrawn(drawn[current]);
      const before = asked.length;
      vi.advanceTimersByTime(releaseQuietMs);
      if (asked.length > before) askedAt.push(current);
    }
    expect(askedAt).toEqual(asks);
  });

  it("waits until the panel is left alone: each press, key or wheel puts the release off", async () => {
    const { textDrawn, releaseQuietMs, asked } = await load();
    textDrawn(1024 * K);
    textDrawn(10);
    for (const event of [new PointerEvent("pointerdown"), new KeyboardEvent("keydown"), new WheelEvent("wheel")]) {
      vi.advanceTimersByTime(releaseQuietMs - 1);
      document.body.dispatchEvent(new Event(event.type, { bubbles: true }));
    }
    expect(asked).toHaveLength(0);
    vi.advanceTimersByTime(releaseQuietMs);
    expect(asked).toHaveLength(1);
    document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    vi.advanceTimersByTime(10 * releaseQuietMs);
    expect(asked).toHaveLength(1);
  });

  it("runs at once when the panel is hidden, and only once", async () => {
    const { textDrawn, releaseQuietMs, asked } = await load();
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    onTestFinished(() => visibility.mockRestore());
    textDrawn(1024 * K);
    textDrawn(10);
    visibility.mockReturnValue("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(asked).toHaveLength(1);
    vi.advanceTimersByTime(10 * releaseQuietMs);
    expect(asked).toHaveLength(1);
  });
});

describe("MarkdownPreview", () => {
  it("notes each text once it is drawn whole", async () => {
    const textDrawn = vi.fn();
    vi.doMock("./memoryRelease", () => ({ textDrawn }));
    const { MarkdownPreview } = await import("./MarkdownPreview");
    const view = render(createElement(MarkdownPreview, { content: "# one\n\ntext\n" }));
    await waitFor(() => expect(textDrawn).toHaveBeenCalledWith(12));
    await act(async () => view.rerender(createElement(MarkdownPreview, { content: "two\n" })));
    await waitFor(() => expect(textDrawn).toHaveBeenLastCalledWith(4));
    expect(textDrawn).toHaveBeenCalledTimes(2);
    vi.doUnmock("./memoryRelease");
  });
});
