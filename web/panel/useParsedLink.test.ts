import { act, renderHook, waitFor } from "@testing-library/react";
import { track } from "../session";
import { extractConversation, type ExtractOutcome } from "./extractConversation";
import { useParsedLink } from "./useParsedLink";

vi.mock("../session", () => ({ track: vi.fn(async () => undefined) }));
vi.mock("./extractConversation", async (original) => ({
  ...(await original<typeof import("./extractConversation")>()),
  extractConversation: vi.fn(),
}));

type Props = { url: string; isLink: boolean; token: string; enabled: boolean };
const clearAuth = vi.fn();
const link = "https://chat.deepseek.com/share/abc123";
const start: Props = { url: link, isLink: true, token: "t1", enabled: true };

function deferred() {
  let resolve!: (o: ExtractOutcome) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<ExtractOutcome>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function setup(initial: Props) {
  return renderHook((p: Props) => useParsedLink(p.url, p.isLink, p.token, clearAuth, p.enabled), { initialProps: initial });
}

const ok = (platform: string | undefined, segments: unknown): ExtractOutcome => ({
  ok: true,
  data: { markdown: "md-" + platform, platform, segments },
});

beforeEach(() => {
  vi.mocked(extractConversation).mockReset();
  vi.mocked(track).mockClear();
});

describe("useParsedLink", () => {
  it.each<[string, Props]>([
    ["not a link", { ...start, isLink: false }],
    ["an empty link", { ...start, url: "" }],
    ["switched off", { ...start, enabled: false }],
  ])("stays idle and asks nothing when %s", (_, props) => {
    const { result } = setup(props);
    expect(result.current).toEqual({ status: "idle", markdown: "", platform: "", segments: [], error: null });
    expect(extractConversation).not.toHaveBeenCalled();
  });

  it("goes loading, then success with normalised segments and a usage event", async () => {
    const answer = deferred();
    vi.mocked(extractConversation).mockReturnValue(answer.promise);
    const { result } = setup(start);
    expect(result.current.status).toBe("loading");
    expect(extractConversation).toHaveBeenCalledWith(link, "t1", expect.any(Function));
    await act(async () => answer.resolve(ok("deepseek", [{ type: "x", content: null }, { type: "user", content: "Q" }])));
    expect(result.current).toEqual({
      status: "success",
      markdown: "md-deepseek",
      platform: "deepseek",
      segments: [{ type: "assistant", content: "" }, { type: "user", content: "Q" }],
      error: null,
    });
    expect(track).toHaveBeenCalledWith("desktop_parse_link", { ok: true, platform: "deepseek" });
  });

  it.each<[string, () => Promise<ExtractOutcome>, string, string | null, unknown[] | null]>([
    ["a refusal", async () => ({ ok: false, message: "分享内容不存在或已被删除" }), "error", "分享内容不存在或已被删除", [{ ok: false }]],
    ["an exception", async () => Promise.reject(new SyntaxError("not JSON")), "error", "解析失败，请稍后重试", null],
    ["a refusal for want of a session", async () => ({ ok: false, needsSignIn: true }), "needsSignIn", null, [{ ok: false }]],
  ])("reports %s", async (_, outcome, status, error, event) => {
    vi.mocked(extractConversation).mockImplementation(outcome);
    const { result } = setup(start);
    await waitFor(() => expect(result.current.status).toBe(status));
    expect(result.current.error).toBe(error);
    if (event) expect(track).toHaveBeenCalledWith("desktop_parse_link", ...event);
    else expect(track).not.toHaveBeenCalled();
  });

  it("drops the answer of a link that is no longer current, usage event included", async () => {
    const first = deferred();
    const second = deferred();
    vi.mocked(extractConversation).mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { result, rerender } = setup(start);
    rerender({ ...start, url: "https://www.kimi.com/share/dialog" });
    await act(async () => second.resolve(ok("kimi", [])));
    await act(async () => first.resolve(ok("deepseek", [])));
    expect(result.current.platform).toBe("kimi");
    expect(track).toHaveBeenCalledTimes(1);
  });

  it("parses again on a new token while enabled, keeping the platform until the answer", async () => {
    vi.mocked(extractConversation).mockResolvedValueOnce(ok("deepseek", [{ type: "user", content: "Q" }]));
    const { result, rerender } = setup(start);
    await waitFor(() => expect(result.current.status).toBe("success"));
    const again = deferred();
    vi.mocked(extractConversation).mockReturnValueOnce(again.promise);
    rerender({ ...start, token: "t2" });
    expect(extractConversation).toHaveBeenLastCalledWith(link, "t2", expect.any(Function));
    expect(result.current).toMatchObject({ status: "loading", markdown: "", platform: "deepseek", error: null });
    expect(result.current.segments).toHaveLength(1);
    await act(async () => again.resolve({ ok: false, message: "x" }));
    expect(result.current).toMatchObject({ status: "error", error: "x" });
  });

  it("clears everything when switched off", async () => {
    vi.mocked(extractConversation).mockResolvedValue(ok("deepseek", []));
    const { result, rerender } = setup(start);
    await waitFor(() => expect(result.current.status).toBe("success"));
    rerender({ ...start, enabled: false });
    expect(result.current).toEqual({ status: "idle", markdown: "", platform: "", segments: [], error: null });
  });

  it("hands the sign-out callback to the request", async () => {
    vi.mocked(extractConversation).mockImplementation(async (_u, _t, onAuthFail) => {
      onAuthFail();
      return { ok: false, message: "" };
    });
    setup(start);
    await waitFor(() => expect(clearAuth).toHaveBeenCalled());
  });
});
