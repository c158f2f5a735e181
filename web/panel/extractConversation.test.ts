import { authedFetch } from "../session";
import { extractConversation } from "./extractConversation";

vi.mock("../session", () => ({ authedFetch: vi.fn() }));

const answer = (status: number, body: string) => ({ status, ok: status >= 200 && status < 300, text: async () => body });
const json = (value: unknown) => JSON.stringify(value);
const conversation = { markdown: "# 标题", platform: "deepseek", segments: [{ type: "user", content: "Q" }] };

describe("extractConversation", () => {
  it("posts the link to the extraction endpoint with the token and the sign-out callback", async () => {
    vi.mocked(authedFetch).mockResolvedValue(answer(200, json({ success: true, data: conversation })) as never);
    const onAuthFail = vi.fn();
    await extractConversation("https://chat.deepseek.com/share/abc", "tok", onAuthFail);
    expect(authedFetch).toHaveBeenCalledWith(
      "/v11/extract-url",
      { method: "POST", body: '{"url":"https://chat.deepseek.com/share/abc"}' },
      "tok",
      onAuthFail,
    );
  });

  it.each([
    ["a conversation", 200, json({ success: true, data: conversation }), { ok: true, data: conversation }],
    ["markdown alone", 200, json({ success: true, data: { markdown: "x" } }), { ok: true, data: { markdown: "x" } }],
    ["an error status, even with a message", 500, json({ success: false, message: "坏了" }), { ok: false, message: "解析失败，请稍后重试" }],
    ["a 401 that no refresh cured", 401, json({ success: false, message: "登录已过期" }), { ok: false, needsSignIn: true }],
    ["a 401 without a body", 401, "", { ok: false, needsSignIn: true }],
    ["a refusal with its message", 200, json({ success: false, message: "分享内容不存在或已被删除" }), { ok: false, message: "分享内容不存在或已被删除" }],
    ["a refusal with an empty message", 200, json({ success: false, message: "" }), { ok: false, message: "" }],
    ["a refusal with a null message", 200, json({ success: false, message: null }), { ok: false, message: "解析失败，请稍后重试" }],
    ["a refusal without a message", 200, json({ success: false }), { ok: false, message: "解析失败，请稍后重试" }],
    ["success with empty markdown", 200, json({ success: true, message: "对话内容为空", data: { markdown: "" } }), { ok: false, message: "对话内容为空" }],
    ["success with markdown that is not a text", 200, json({ success: true, data: { markdown: 5 } }), { ok: false, message: "解析失败，请稍后重试" }],
    ["success without data", 200, json({ success: true, data: null }), { ok: false, message: "解析失败，请稍后重试" }],
    ["a JSON null", 200, "null", { ok: false, message: "解析失败，请稍后重试" }],
  ])("%s", async (_, status, body, expected) => {
    vi.mocked(authedFetch).mockResolvedValue(answer(status, body) as never);
    expect(await extractConversation("https://x/share/1", "t", () => {})).toEqual(expected);
  });

  it.each([
    ["a body that is not JSON", () => Promise.resolve(answer(200, "<html>"))],
    ["a network failure", () => Promise.reject(new TypeError("connection refused"))],
  ])("rejects on %s", async (_, reply) => {
    vi.mocked(authedFetch).mockImplementation(reply as never);
    await expect(extractConversation("https://x/share/1", "t", () => {})).rejects.toBeDefined();
  });
});
