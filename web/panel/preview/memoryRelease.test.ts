import { act, render, waitFor } from "@testing-library/react";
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
  beforeEach(() => vi.resetModules());

  it.each(cases)("$name", async ({ drawn, asks }) => {
    const { memoryReleaseEvent, textDrawn } = await import("./memoryRelease");
    const asked: number[] = [];
    let current = -1;
    const listener = () => asked.push(current);
    document.addEventListener(memoryReleaseEvent, listener);
    try {
      for (current = 0; current < drawn.length; current += 1) textDrawn(drawn[current]);
    } finally {
      document.removeEventListener(memoryReleaseEvent, listener);
    }
    expect(asked).toEqual(asks);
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
