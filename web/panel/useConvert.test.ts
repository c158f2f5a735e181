import { act, renderHook } from "@testing-library/react";
import { authedFetch, track, useAuth } from "../session";
import { downloadAndSave } from "../settings";
import { useConvert } from "./useConvert";

vi.mock("../session", () => ({ authedFetch: vi.fn(), track: vi.fn(async () => undefined), useAuth: vi.fn() }));
vi.mock("../settings", () => ({ downloadAndSave: vi.fn() }));

const clearAuth = vi.fn();
const saved = { fileName: "周报.docx", path: "/home/u/Downloads/周报.docx" };
const fileUrl = "https://127.0.0.2:47443/files/1/%E5%91%A8%E6%8A%A5.docx";
const reply = (status: number, body: string) => async () => ({ status, ok: status < 300, text: async () => body });
const json = (value: unknown) => JSON.stringify(value);
const generated = reply(200, json({ success: true, data: { url: fileUrl } }));

function setup(token = "tok") {
  vi.mocked(useAuth).mockReturnValue({ token, isLoggedIn: !!token, isChecking: false, clearAuth } as never);
  return renderHook(() => useConvert());
}

const events = () => vi.mocked(track).mock.calls;

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(authedFetch).mockReset();
  vi.mocked(downloadAndSave).mockReset();
  vi.mocked(track).mockClear();
});
afterEach(() => vi.useRealTimers());

describe("useConvert", () => {
  it.each([
    ["word", "/v11/convert-to-word", 12, '{"answer":" # 周报\\n","channel":"desktop","templateId":12}'],
    ["pdf", "/v11/convert-to-pdf", "official-business", '{"answer":" # 周报\\n","channel":"desktop","templateId":"official-business"}'],
    ["excel", "/v11/convert-to-excel", null, '{"answer":" # 周报\\n","channel":"desktop"}'],
    ["image", "/v11/convert-to-image", null, '{"answer":" # 周报\\n","channel":"desktop"}'],
    ["md", "/v11/convert-to-md", null, '{"answer":" # 周报\\n","channel":"desktop"}'],
  ] as const)("posts %s to its endpoint, the text untrimmed, the template only when chosen", async (format, path, templateId, body) => {
    vi.mocked(authedFetch).mockImplementation(generated as never);
    vi.mocked(downloadAndSave).mockResolvedValue(saved);
    const { result } = setup();
    await act(() => result.current.convert({ answer: " # 周报\n", format, templateId }));
    expect(authedFetch).toHaveBeenCalledWith(path, { method: "POST", body }, "tok", clearAuth);
    expect(downloadAndSave).toHaveBeenCalledWith(fileUrl, format);
    expect(events()).toEqual([
      ["desktop_convert", { format }],
      ["desktop_convert_success", { format }],
    ]);
  });

  it("shows loading, then the saved file, and returns to idle 1500 ms later keeping the result", async () => {
    let finish!: () => void;
    vi.mocked(authedFetch).mockImplementation(generated as never);
    vi.mocked(downloadAndSave).mockReturnValue(new Promise((resolve) => (finish = () => resolve(saved))));
    const { result } = setup();
    let running!: Promise<void>;
    act(() => void (running = result.current.convert({ answer: "a", format: "word", templateId: null })));
    expect(result.current).toMatchObject({ status: "loading", error: null, result: null, downloadIssue: null });
    await act(async () => {
      finish();
      await running;
    });
    expect(result.current).toMatchObject({ status: "success", result: saved, error: null, downloadIssue: null });
    await act(async () => vi.advanceTimersByTime(1499));
    expect(result.current.status).toBe("success");
    await act(async () => vi.advanceTimersByTime(1));
    expect(result.current).toMatchObject({ status: "idle", result: saved });
  });

  it.each([
    ["a refusal with its message", reply(200, json({ success: false, message: "内容过长" })), "内容过长", "server"],
    ["an error status with a message", reply(500, json({ success: false, message: "服务繁忙" })), "服务繁忙", "server"],
    ["a refusal with an empty message", reply(200, json({ success: false, message: "" })), "", "server"],
    ["a refusal without a message", reply(200, json({ success: false })), "转换失败，请重试", "server"],
    ["success without url", reply(200, json({ success: true, data: {} })), "转换失败，请重试", "server"],
    ["success with an empty url", reply(200, json({ success: true, data: { url: "" } })), "转换失败，请重试", "server"],
    ["an error status that is not JSON", reply(502, "<html>502</html>"), "网络请求失败，请检查网络后重试", "network"],
    ["no answer", async () => Promise.reject(new TypeError("refused")), "网络请求失败，请检查网络后重试", "network"],
  ])("reports %s", async (_, answer, error, reason) => {
    vi.mocked(authedFetch).mockImplementation(answer as never);
    const { result } = setup();
    await act(() => result.current.convert({ answer: "a", format: "pdf", templateId: null }));
    expect(result.current).toMatchObject({ status: "error", error, result: null, downloadIssue: null });
    expect(downloadAndSave).not.toHaveBeenCalled();
    expect(events().at(-1)).toEqual(["desktop_convert_fail", { format: "pdf", reason }]);
  });

  it("keeps the file's URL when the download fails, and a retry that saves clears it without events", async () => {
    vi.mocked(authedFetch).mockImplementation(generated as never);
    vi.mocked(downloadAndSave).mockRejectedValueOnce(new Error("下载失败")).mockRejectedValueOnce(new Error("磁盘已满"));
    const { result } = setup();
    await act(() => result.current.convert({ answer: "a", format: "excel", templateId: null }));
    const issue = { url: fileUrl, format: "excel" };
    expect(result.current).toMatchObject({ status: "error", error: "文件已生成，但下载失败", result: null, downloadIssue: issue });
    expect(events().at(-1)).toEqual(["desktop_convert_fail", { format: "excel", reason: "download" }]);

    let retry!: Promise<void>;
    act(() => void (retry = result.current.retryDownload()));
    expect(result.current).toMatchObject({ status: "loading", error: "文件已生成，但下载失败", downloadIssue: issue });
    await act(() => retry);
    expect(result.current).toMatchObject({ status: "error", error: "文件已生成，但下载失败", downloadIssue: issue });

    vi.mocked(downloadAndSave).mockResolvedValueOnce(saved);
    await act(() => result.current.retryDownload());
    expect(result.current).toMatchObject({ status: "success", error: null, result: saved, downloadIssue: null });
    expect(downloadAndSave).toHaveBeenLastCalledWith(fileUrl, "excel");
    expect(events()).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1500));
    expect(result.current.status).toBe("idle");
  });

  it("does nothing without a token, and a retry does nothing without an issue", async () => {
    const { result } = setup("");
    await act(() => result.current.convert({ answer: "a", format: "word", templateId: null }));
    await act(() => result.current.retryDownload());
    expect(result.current.status).toBe("idle");
    expect(authedFetch).not.toHaveBeenCalled();
    expect(downloadAndSave).not.toHaveBeenCalled();
    expect(track).not.toHaveBeenCalled();
  });

  it("a new conversion within 1500 ms of a save stays loading until its own end", async () => {
    vi.mocked(authedFetch).mockImplementation(generated as never);
    vi.mocked(downloadAndSave).mockResolvedValueOnce(saved).mockReturnValueOnce(new Promise(() => {}));
    const { result } = setup();
    await act(() => result.current.convert({ answer: "a", format: "word", templateId: null }));
    act(() => void result.current.convert({ answer: "a", format: "md", templateId: null }));
    await act(async () => vi.advanceTimersByTime(2000));
    expect(result.current).toMatchObject({ status: "loading", result: null });
  });

  it("reset clears everything; clearResult drops only the result", async () => {
    vi.mocked(authedFetch).mockImplementation(generated as never);
    vi.mocked(downloadAndSave).mockResolvedValue(saved);
    const { result } = setup();
    await act(() => result.current.convert({ answer: "a", format: "word", templateId: null }));
    act(() => result.current.clearResult());
    expect(result.current).toMatchObject({ status: "success", result: null });
    vi.mocked(downloadAndSave).mockRejectedValue(new Error("x"));
    await act(() => result.current.convert({ answer: "a", format: "word", templateId: null }));
    act(() => result.current.reset());
    expect(result.current).toMatchObject({ status: "idle", error: null, result: null, downloadIssue: null });
  });
});
