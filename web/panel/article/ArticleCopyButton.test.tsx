import { act, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { MarkdownPreview } from "../preview/MarkdownPreview";
import { ArticleCopyButton } from "./ArticleCopyButton";
import { useArticleCopy, type CopyStatus } from "./useArticleCopy";

describe("ArticleCopyButton", () => {
  it.each([
    ["idle", "公众号", false],
    ["copied", "已复制", true],
    ["error", "复制失败", false],
  ] as const)("shows the %s state", (status: CopyStatus, label, copied) => {
    const { container } = render(<ArticleCopyButton status={status} disabled={false} onClick={() => {}} />);
    const button = screen.getByRole("button", { name: label });
    expect(button).toHaveAttribute("type", "button");
    expect(button).toHaveAttribute("title", "复制到公众号");
    expect(button).toHaveClass("cv-format", "cv-format--secondary", "cv-wechat");
    expect(button.classList.contains("cv-wechat--copied")).toBe(copied);
    expect(button.querySelector(".cv-format__label")!.textContent).toBe(label);
    const icon = container.querySelector("svg")!;
    expect(icon).toHaveAttribute("width", "18");
    // The check mark is a line icon (24-unit grid); the idle/error icon is the colour emblem.
    expect(icon.getAttribute("viewBox")).toBe(copied ? "0 0 24 24" : "0 0 1024 1024");
  });

  it("does not call its action while disabled", () => {
    const onClick = vi.fn();
    render(<ArticleCopyButton status="idle" disabled onClick={onClick} />);
    fireEvent.click(screen.getByRole("button"));
    expect(onClick).not.toHaveBeenCalled();
    expect(screen.getByRole("button")).toBeDisabled();
  });
});

class FakeClipboardItem {
  constructor(readonly items: Record<string, Blob>) {}
}

// A panel-like host: the preview container, the copy hook and its button.
function Host({ content }: { content: string | null }) {
  const container = useRef<HTMLDivElement>(null);
  const { copyStatus, copyAsArticleHtml } = useArticleCopy(container);
  return (
    <>
      <div ref={container}>{content !== null && <MarkdownPreview content={content} />}</div>
      <ArticleCopyButton status={copyStatus} disabled={false} onClick={copyAsArticleHtml} />
    </>
  );
}

describe("useArticleCopy", () => {
  const write = vi.fn<(items: FakeClipboardItem[]) => Promise<void>>();

  beforeEach(() => {
    vi.useFakeTimers();
    write.mockReset();
    vi.stubGlobal("ClipboardItem", FakeClipboardItem);
    Object.defineProperty(navigator, "clipboard", { value: { write }, configurable: true });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    Reflect.deleteProperty(navigator, "clipboard");
  });

  const click = () => act(async () => fireEvent.click(screen.getByRole("button")));
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  const label = () => screen.getByRole("button").textContent;

  it("copies the shown preview as article HTML and returns to idle after two seconds", async () => {
    write.mockResolvedValue(undefined);
    render(<Host content={"# Title\n\n- item"} />);
    await click();
    expect(label()).toBe("已复制");
    const html = await write.mock.calls[0][0][0].items["text/html"].text();
    expect(html).toMatch(/^<section style="[^"]*">/);
    expect(html).toContain(">Title</h1>");
    await advance(1999);
    expect(label()).toBe("已复制");
    await advance(1);
    expect(label()).toBe("公众号");
  });

  it("shows the failure for two seconds when the clipboard refuses", async () => {
    write.mockRejectedValue(new Error("denied"));
    render(<Host content="text" />);
    await click();
    expect(label()).toBe("复制失败");
    await advance(2000);
    expect(label()).toBe("公众号");
  });

  it("does nothing without a preview", async () => {
    render(<Host content={null} />);
    await click();
    expect(write).not.toHaveBeenCalled();
    expect(label()).toBe("公众号");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("lets the second of two quick clicks decide, two seconds after it ended", async () => {
    write.mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
    render(<Host content="text" />);
    await click();
    expect(label()).toBe("已复制");
    await advance(1500);
    await click();
    expect(label()).toBe("复制失败");
    await advance(1000);
    expect(label()).toBe("复制失败");
    await advance(1000);
    expect(label()).toBe("公众号");
  });

  it("lets the copy that ends last decide when writes overlap", async () => {
    let finishFirst!: () => void;
    write
      .mockImplementationOnce(() => new Promise<void>((resolve) => (finishFirst = resolve)))
      .mockRejectedValueOnce(new Error("denied"));
    render(<Host content="text" />);
    await click();
    await click();
    expect(label()).toBe("复制失败");
    await act(async () => finishFirst());
    expect(label()).toBe("已复制");
    expect(vi.getTimerCount()).toBe(1);
  });

  it("cancels the pending reset when the panel unmounts", async () => {
    write.mockResolvedValue(undefined);
    const { unmount } = render(<Host content="text" />);
    await click();
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
