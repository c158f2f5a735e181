import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useSyncExternalStore } from "react";
import { invoke, openUrl } from "../platform";
import { authedFetch, useAuth } from "../session";
import { downloadAndSave } from "../settings";
import { OverlayProvider, useOverlay } from "../shell";
import { ConvertPanel } from "./ConvertPanel";
import { untilDrawn } from "./preview/untilDrawn";

// The platform: commands answer null, events are delivered by `fire`.
const handlers = new Map<string, Set<(payload: unknown) => void>>();
const startDragging = vi.fn(async () => undefined);
vi.mock("../platform", () => ({
  invoke: vi.fn(async () => null),
  openUrl: vi.fn(async () => undefined),
  getCurrentWindow: () => ({ startDragging, hide: async () => undefined }),
  listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event)!.add(handler);
    return () => handlers.get(event)!.delete(handler);
  }),
}));
const fire = (event: string) => act(() => handlers.get(event)?.forEach((h) => h(null)));

// The clipboard hook's item, set by the test.
let item = { content: "", kind: null as string | null };
const itemListeners = new Set<() => void>();
const detect = (content: string, kind: "link" | "markdown") =>
  act(() => {
    item = { content, kind };
    itemListeners.forEach((l) => l());
  });
vi.mock("../clipboard", () => ({
  useClipboardContent: () => {
    const current = useSyncExternalStore(
      (l) => (itemListeners.add(l), () => itemListeners.delete(l)),
      () => item,
    );
    return { ...current, hasNew: false, isReady: true, clearNew: () => {} };
  },
  findPlatformById: (id: string) => (id === "deepseek" ? { host: "chat.deepseek.com", platform: id, name: "DeepSeek" } : undefined),
  sharePlatformNames: () => ["DeepSeek", "豆包"],
  refreshSharePlatforms: vi.fn(async () => undefined),
}));

vi.mock("../session", () => ({
  authedFetch: vi.fn(),
  track: vi.fn(async () => undefined),
  trackInstallAndDailyActive: vi.fn(async () => undefined),
  useAuth: vi.fn(),
}));
vi.mock("../settings", () => ({ downloadAndSave: vi.fn() }));
vi.mock("../settings/useSettings", () => ({ useSettings: vi.fn() }));

const clearAuth = vi.fn(async () => undefined);
function signedIn(yes: boolean, isChecking = false) {
  vi.mocked(useAuth).mockReturnValue({ token: yes ? "tok" : "", isLoggedIn: yes, isChecking, clearAuth } as never);
}

const link = "https://chat.deepseek.com/share/abc123";
const segments = [
  { type: "user", content: "问题一" },
  { type: "cot", content: "想一想" },
  { type: "assistant", content: "回答一" },
];
const saved = { fileName: "周报.docx", path: "/dl/周报.docx" };
const fileUrl = "https://127.0.0.2:47443/files/1/a.docx";
const answer = (body: unknown) => ({ status: 200, ok: true, text: async () => JSON.stringify(body) });

function serviceAnswers(convertBody: unknown = { success: true, data: { url: fileUrl } }) {
  vi.mocked(authedFetch).mockImplementation((async (path: string) =>
    path === "/v11/extract-url"
      ? answer({ success: true, data: { markdown: "整段", platform: "deepseek", segments } })
      : answer(convertBody)) as never);
}

// Shows which overlay the panel asked for.
function OverlayName() {
  return <div data-testid="overlay">{useOverlay().overlay}</div>;
}
const overlays = { login: OverlayName, account: OverlayName, settings: OverlayName };

function renderPanel() {
  return render(
    <OverlayProvider overlays={overlays}>
      <ConvertPanel />
    </OverlayProvider>,
  );
}

const formatButton = (label: string) => screen.getByText(label).closest("button")!;
const extractCalls = () => vi.mocked(authedFetch).mock.calls.filter(([path]) => path === "/v11/extract-url").length;

beforeEach(() => {
  handlers.clear();
  item = { content: "", kind: null };
  vi.mocked(authedFetch).mockReset();
  vi.mocked(downloadAndSave).mockReset();
  vi.mocked(invoke).mockClear();
  vi.mocked(openUrl).mockClear();
  signedIn(true);
  serviceAnswers();
});
afterEach(() => vi.useRealTimers());

// The preview's rendering is slow on a loaded machine; nothing here is a timing assertion.
configure({ asyncUtilTimeout: 5000 });

describe("ConvertPanel", { timeout: 20000 }, () => {
  it("shows only the loading line while the sign-in check runs", () => {
    signedIn(false, true);
    const { container } = renderPanel();
    expect(container.querySelector(".cv.cv--loading")).toHaveTextContent("加载中…");
    expect(container.querySelector(".win-header")).toBeNull();
  });

  it("shows the guide with the platform names, and manual paste converts typed text", async () => {
    vi.mocked(downloadAndSave).mockResolvedValue(saved);
    renderPanel();
    expect(screen.getByText("复制回答")).toBeInTheDocument();
    expect(screen.getByText("DeepSeek、豆包")).toBeInTheDocument();
    expect(formatButton("Word")).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "手动粘贴" }));
    const textarea = screen.getByLabelText("手动粘贴内容");
    expect(textarea).toHaveAttribute("placeholder", "在这里粘贴任意文本，可直接选择右侧格式转换");
    expect(screen.getByText("内容预览 · 手动编辑")).toBeInTheDocument();
    expect(formatButton("Word")).toBeDisabled();
    fireEvent.change(textarea, { target: { value: "  # 手写\n" } });
    expect(formatButton("Word")).toBeEnabled();
    // The article copy needs the preview, so it waits while editing.
    expect(formatButton("公众号")).toBeDisabled();
    fireEvent.click(formatButton("MD"));
    await waitFor(() => expect(screen.getByText("已保存")).toBeInTheDocument());
    expect(vi.mocked(authedFetch).mock.calls.find(([path]) => path === "/v11/convert-to-md")).toEqual([
      "/v11/convert-to-md",
      { method: "POST", body: '{"answer":"  # 手写\\n","channel":"desktop"}' },
      "tok",
      clearAuth,
    ]);
  });

  it("waits for 解析链接, then parses, previews and offers the modes", async () => {
    renderPanel();
    detect(link, "link");
    expect(screen.getByText("检测到分享链接，请点击解析后预览内容")).toBeInTheDocument();
    expect(screen.getByText(link)).toBeInTheDocument();
    expect(extractCalls()).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "解析链接" }));
    expect(screen.getByText("正在解析链接内容…").querySelector(".spinner")).not.toBeNull();
    await waitFor(() => expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument());
    const modes = within(document.querySelector(".cv-modes") as HTMLElement).getAllByRole("button");
    expect(modes.map((b) => b.textContent)).toEqual(["仅AI回答", "完整对话", "含思维链"]);
    expect(modes[0]).toHaveClass("cv-mode--active");
    expect(document.querySelector(".md-preview")).toHaveTextContent("回答一");
    fireEvent.click(modes[1]);
    // The preview paints the first screenful first and the rest a moment later.
    await waitFor(() => expect(document.querySelector(".md-preview")).toHaveTextContent(/我：.*DeepSeek：/));
    expect(formatButton("Word")).toBeEnabled();
  });

  it("parses at once on auto-parse-link for a link, ignores it for Markdown, and asks once", async () => {
    renderPanel();
    detect("# 标题\n\n- 一", "markdown");
    fire("auto-parse-link");
    expect(document.querySelector(".md-preview")).toHaveTextContent("标题");
    detect(link, "link");
    fire("auto-parse-link");
    expect(screen.getByText("正在解析链接内容…")).toBeInTheDocument();
    fire("auto-parse-link");
    await waitFor(() => expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument());
    expect(extractCalls()).toBe(1);
    // The same item again changes nothing: no new request.
    detect(link, "link");
    expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument();
    expect(extractCalls()).toBe(1);
  });

  it("keeps the chosen mode across links, falling back while a link lacks it", async () => {
    vi.mocked(authedFetch).mockImplementation((async (_path: string, init: { body: string }) => {
      const url = JSON.parse(init.body).url as string;
      const parts = url.endsWith("answers") ? [{ type: "assistant", content: "只有回答" }] : segments;
      return answer({ success: true, data: { markdown: "整段", platform: "deepseek", segments: parts } });
    }) as never);
    renderPanel();
    const parsed = async (url: string) => {
      detect(url, "link");
      fire("auto-parse-link");
      await waitFor(() => expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument());
    };
    await parsed(link);
    fireEvent.click(screen.getByRole("button", { name: "完整对话" }));
    await parsed("https://chat.deepseek.com/share/answers");
    expect(document.querySelector(".cv-modes")).toBeNull();
    expect(document.querySelector(".md-preview")).toHaveTextContent("只有回答");
    await parsed(link + "?again");
    expect(screen.getByRole("button", { name: "完整对话" })).toHaveClass("cv-mode--active");
  });

  it("shows the parse error, or 链接解析失败 when the answer has no text", async () => {
    vi.mocked(authedFetch).mockResolvedValue(answer({ success: false, message: "" }) as never);
    renderPanel();
    detect(link, "link");
    fire("auto-parse-link");
    await waitFor(() => expect(screen.getByText("链接解析失败")).toHaveClass("cv-preview__hint--error"));
  });

  it("after a failed parse 手动编辑 opens an empty text area, not the earlier link's text", async () => {
    vi.mocked(authedFetch).mockImplementation((async (_path: string, init: { body: string }) =>
      JSON.parse(init.body).url === link
        ? answer({ success: true, data: { markdown: "整段", platform: "deepseek", segments } })
        : answer({ success: false, message: "分享内容不存在或已被删除" })) as never);
    renderPanel();
    detect(link, "link");
    fire("auto-parse-link");
    await waitFor(() => expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument());
    detect("https://chat.deepseek.com/share/gone", "link");
    fire("auto-parse-link");
    await waitFor(() => expect(screen.getByText("分享内容不存在或已被删除")).toBeInTheDocument());
    expect(formatButton("Word")).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "手动编辑" }));
    const textarea = screen.getByLabelText<HTMLTextAreaElement>("手动粘贴内容");
    expect(textarea.value).toBe("");
    expect(screen.queryByText("分享内容不存在或已被删除")).toBeNull();
    fireEvent.change(textarea, { target: { value: "手抄的回答" } });
    expect(formatButton("Word")).toBeEnabled();
  });

  it("signed out, a link refused for want of a session asks for a sign-in, and parses once signed in", async () => {
    signedIn(false);
    vi.mocked(authedFetch).mockImplementation((async (_path: string, _init: unknown, token: string) =>
      token
        ? answer({ success: true, data: { markdown: "整段", platform: "deepseek", segments } })
        : { status: 401, ok: false, text: async () => JSON.stringify({ success: false, code: 401, message: "请先登录" }) }) as never);
    const { rerender } = renderPanel();
    detect(link, "link");
    fire("auto-parse-link");
    const card = (await screen.findByText("登录后即可解析此链接")).closest(".cv-link-ready") as HTMLElement;
    expect(within(card).getByText(link)).toBeInTheDocument();
    expect(screen.queryByText("解析失败，请稍后重试")).toBeNull();
    fireEvent.click(within(card).getByRole("button", { name: "登录账号" }));
    expect(screen.getByTestId("overlay")).toHaveTextContent("login");

    signedIn(true);
    rerender(
      <OverlayProvider overlays={overlays}>
        <ConvertPanel />
      </OverlayProvider>,
    );
    await waitFor(() => expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument());
    expect(extractCalls()).toBe(2);
  });

  it("ends manual editing when a new item arrives, discarding the typed text", () => {
    renderPanel();
    detect("**粗体** 文字", "markdown");
    fireEvent.click(screen.getByRole("button", { name: "手动编辑" }));
    fireEvent.change(screen.getByLabelText("手动粘贴内容"), { target: { value: "我的改写" } });
    fireEvent.click(screen.getByRole("button", { name: "预览" }));
    expect(document.querySelector(".md-preview")).toHaveTextContent("我的改写");
    detect("## 新的", "markdown");
    expect(screen.queryByLabelText("手动粘贴内容")).toBeNull();
    expect(document.querySelector(".md-preview")).toHaveTextContent("新的");
  });

  it("leaving manual editing redraws only what the typing changed", async () => {
    renderPanel();
    detect("第一段\n\n第二段\n\n第三段", "markdown");
    const first = screen.getByText("第一段");
    fireEvent.click(screen.getByRole("button", { name: "手动编辑" }));
    const area = screen.getByLabelText<HTMLTextAreaElement>("手动粘贴内容");
    fireEvent.change(area, { target: { value: area.value.replace("第三段", "改过的第三段") } });
    fireEvent.click(screen.getByRole("button", { name: "预览" }));
    await untilDrawn(document.querySelector(".md-preview")!);
    expect(screen.getByText("改过的第三段")).toBeInTheDocument();
    // The untouched paragraph is the element drawn before editing.
    expect(screen.getByText("第一段")).toBe(first);
  });

  it("a mode click replaces a kept manual text with the new composition", async () => {
    renderPanel();
    detect(link, "link");
    fire("auto-parse-link");
    await waitFor(() => expect(screen.getByText("内容预览 · 来自 deepseek")).toBeInTheDocument());
    fireEvent.click(screen.getByRole("button", { name: "手动编辑" }));
    fireEvent.change(screen.getByLabelText("手动粘贴内容"), { target: { value: "改过" } });
    fireEvent.click(screen.getByRole("button", { name: "含思维链" }));
    expect((screen.getByLabelText("手动粘贴内容") as HTMLTextAreaElement).value).toBe(
      "### 我：\n\n问题一\n\n```thinking\n想一想\n```\n\n### DeepSeek：\n\n回答一",
    );
  });

  it("signed out: formats disabled, the prompt and the account button open the login overlay", () => {
    signedIn(false);
    renderPanel();
    detect("# 标题", "markdown");
    expect(formatButton("Word")).toBeDisabled();
    expect(formatButton("公众号")).toBeEnabled();
    expect(document.querySelector(".cv-template")).toHaveAttribute("aria-disabled", "true");
    fireEvent.keyDown(document.querySelector(".cv-template")!, { key: "Enter" });
    expect(screen.queryByText("选择模板")).toBeNull();
    expect(screen.getByText("登录后即可开始转换")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "登录账号" }));
    expect(screen.getByTestId("overlay")).toHaveTextContent("login");
  });

  it.each([
    [true, "账户", "account"],
    [false, "账户", "login"],
    [true, "设置", "settings"],
  ])("signed in %s: the header's %s button opens %s", (yes, label, overlay) => {
    signedIn(yes);
    renderPanel();
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(screen.getByTestId("overlay")).toHaveTextContent(overlay);
  });

  it("puts a known update's pill first among the header's actions", async () => {
    vi.mocked(invoke).mockImplementation((async (cmd: string) => (cmd === "get_pending_update" ? "1.2.0" : null)) as never);
    renderPanel();
    const pill = await screen.findByRole("button", { name: "发现新版本 v1.2.0，点击更新" });
    expect(document.querySelector(".win-header__actions")!.firstElementChild).toBe(pill);
    vi.mocked(invoke).mockImplementation((async () => null) as never);
  });

  it("moves the window from the card's bare parts once the pointer moves, not from its controls, content or picker", async () => {
    signedIn(true);
    renderPanel();
    detect("# 标题", "markdown");
    fireEvent.keyDown(document.querySelector(".cv-template")!, { key: "Enter" });
    await screen.findByText("选择模板");
    const pressAndMove = (css: string, button = 0) => {
      const target = document.querySelector(css)!;
      fireEvent.mouseDown(target, { button, clientX: 50, clientY: 50 });
      fireEvent.mouseMove(target, { clientX: 70, clientY: 50, buttons: 1 });
      fireEvent.mouseUp(target, { button });
    };
    for (const css of [".cv", ".cv__body", ".cv-preview", ".cv-preview__label", ".cv-preview__label-text"]) {
      startDragging.mockClear();
      pressAndMove(css);
      expect(startDragging, css).toHaveBeenCalledTimes(1);
    }
    startDragging.mockClear();
    pressAndMove(".cv-preview__label-text", 2);
    for (const css of [".cv-preview__edit", ".md-preview", ".cv-actions", ".cv-format", ".cv-template", ".tp", ".tp__card", ".tp-card", ".tp__body"])
      pressAndMove(css);
    expect(startDragging).toHaveBeenCalledTimes(0);
  });

  it("closing the header hides the panel through its command", () => {
    renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(invoke).toHaveBeenCalledWith("hide_convert_panel");
  });

  it("converts: 转换中, then 完成 and the result card that opens and reveals, gone after 60 s", async () => {
    let finish!: (file: typeof saved) => void;
    vi.mocked(downloadAndSave).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    renderPanel();
    detect("# 周报", "markdown");
    fireEvent.click(formatButton("Word"));
    await waitFor(() => expect(screen.getByText("转换中")).toBeInTheDocument());
    expect(formatButton("转换中")).toHaveClass("cv-format--loading");
    expect(formatButton("转换中")).toHaveAttribute("aria-busy", "true");
    expect(formatButton("转换中").querySelector(".spinner")).not.toBeNull();
    expect(formatButton("PDF")).toBeDisabled();
    vi.useFakeTimers();
    await act(async () => finish(saved));
    expect(formatButton("完成")).toHaveClass("cv-format--success");
    const card = document.querySelector(".cv-result") as HTMLElement;
    expect(within(card).getByText("周报.docx")).toHaveAttribute("title", "周报.docx");
    fireEvent.click(within(card).getByRole("button", { name: "打开文件" }));
    fireEvent.click(within(card).getByRole("button", { name: "打开所在文件夹" }));
    expect(invoke).toHaveBeenCalledWith("open_path", { path: saved.path });
    expect(invoke).toHaveBeenCalledWith("reveal_path", { path: saved.path });
    await act(async () => vi.advanceTimersByTime(1500));
    expect(formatButton("Word")).not.toHaveClass("cv-format--success");
    expect(document.querySelector(".cv-result")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(60000 - 1500 - 1));
    expect(document.querySelector(".cv-result")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(document.querySelector(".cv-result")).toBeNull();
  });

  it("a failed download offers a retry and the browser; the error line dismisses everything", async () => {
    vi.mocked(downloadAndSave).mockRejectedValue(new Error("下载失败"));
    renderPanel();
    detect("# 周报", "markdown");
    fireEvent.click(formatButton("Excel"));
    await waitFor(() => expect(screen.getByText("文件已生成，但下载失败")).toBeInTheDocument());
    fireEvent.click(screen.getByRole("button", { name: "浏览器打开" }));
    expect(openUrl).toHaveBeenCalledWith(fileUrl);
    let finish!: (file: typeof saved) => void;
    vi.mocked(downloadAndSave).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    fireEvent.click(screen.getByRole("button", { name: "重试下载" }));
    expect(await screen.findByRole("button", { name: "正在重试" })).toBeDisabled();
    await act(async () => finish(saved));
    expect(screen.queryByRole("button", { name: "重试下载" })).toBeNull();
    expect(screen.getByText("已保存")).toBeInTheDocument();

    // The retried format shows 完成 for a moment; a new conversion drops the card at once.
    const excel = document.querySelector("[data-format=excel]") as HTMLElement;
    expect(excel).toHaveTextContent("完成");
    vi.mocked(downloadAndSave).mockRejectedValue(new Error("下载失败"));
    fireEvent.click(excel);
    expect(document.querySelector(".cv-result")).toBeNull();
    await waitFor(() => expect(screen.getByText("文件已生成，但下载失败")).toBeInTheDocument());
    fireEvent.click(screen.getByText("文件已生成，但下载失败"));
    expect(document.querySelector(".cv-error, .cv-download-fallback, .cv-result")).toBeNull();
    expect(excel).toHaveTextContent("Excel");
  });

  it("an empty error text shows no error line and leaves the buttons usable", async () => {
    serviceAnswers({ success: false, message: "" });
    renderPanel();
    detect("# 周报", "markdown");
    fireEvent.click(formatButton("PDF"));
    await waitFor(() => expect(formatButton("PDF")).toBeEnabled());
    expect(document.querySelector(".cv-error")).toBeNull();
  });
});
