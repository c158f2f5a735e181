import { act, renderHook, waitFor } from "@testing-library/react";
import { authedFetch, useAuth } from "../../session";
import { notifyTemplatesUpdated } from "./templatesUpdated";
import { useTemplates } from "./useTemplates";

vi.mock("../../session", () => ({ authedFetch: vi.fn(), useAuth: vi.fn() }));

const clearAuth = vi.fn(async () => undefined);
let token = "tok";
vi.mocked(useAuth).mockImplementation(() => ({ token, clearAuth }) as never);

const answer = (body: unknown) => ({ status: 200, ok: true, text: async () => (typeof body === "string" ? body : JSON.stringify(body)) });
const lists = {
  success: true,
  data: { userTemplates: [{ id: 12, title: "我的周报" }, { id: 13, title: "project notes" }], officialTemplates: [{ id: "official-business", name: "商务蓝" }] },
};
const listCalls = () => vi.mocked(authedFetch).mock.calls.filter(([path]) => path === "/v11/get-word-templates");

beforeEach(() => {
  token = "tok";
  vi.mocked(authedFetch).mockReset();
  vi.mocked(authedFetch).mockResolvedValue(answer(lists) as never);
});

describe("useTemplates", () => {
  it("loads both lists with a token, again on a new token and on the update event, never without one", async () => {
    token = "";
    const { result, rerender } = renderHook(() => useTemplates());
    act(() => notifyTemplatesUpdated());
    expect(authedFetch).not.toHaveBeenCalled();

    token = "tok";
    rerender();
    await waitFor(() => expect(result.current.userTemplates).toHaveLength(2));
    expect(result.current.officialTemplates).toEqual(lists.data.officialTemplates);
    expect(listCalls()).toEqual([["/v11/get-word-templates", { method: "GET" }, "tok", clearAuth]]);

    act(() => notifyTemplatesUpdated());
    await waitFor(() => expect(listCalls()).toHaveLength(2));
    token = "tok-2";
    rerender();
    await waitFor(() => expect(listCalls()).toHaveLength(3));
    expect(listCalls()[2][2]).toBe("tok-2");
  });

  it.each([
    ["a refusal", () => answer({ success: false, data: { userTemplates: [] } })],
    ["a 500 page", () => ({ status: 500, ok: false, text: async () => "<html>500</html>" })],
    ["a failed request", () => Promise.reject(new TypeError("network"))],
  ])("keeps the lists on %s", async (_case, failure) => {
    const { result } = renderHook(() => useTemplates());
    await waitFor(() => expect(result.current.userTemplates).toHaveLength(2));
    vi.mocked(authedFetch).mockImplementationOnce(failure as never);
    await act(() => result.current.fetchTemplates());
    expect(result.current.userTemplates).toEqual(lists.data.userTemplates);
    expect(result.current.officialTemplates).toEqual(lists.data.officialTemplates);
  });

  it("counts a missing list as empty", async () => {
    vi.mocked(authedFetch).mockResolvedValue(answer({ success: true, data: { officialTemplates: lists.data.officialTemplates } }) as never);
    const { result } = renderHook(() => useTemplates());
    await waitFor(() => expect(result.current.officialTemplates).toHaveLength(1));
    expect(result.current.userTemplates).toEqual([]);
  });

  it.each([
    ["the service deleted it", () => answer({ success: true, data: null }), true],
    ["the service refused", () => answer({ success: false, message: "不是你的模板" }), false],
    ["the answer is not JSON", () => answer("<html>"), false],
    ["the request failed", () => Promise.reject(new TypeError("network")), false],
  ])("deleting when %s", async (_case, outcome, deleted) => {
    const { result } = renderHook(() => useTemplates());
    await waitFor(() => expect(result.current.userTemplates).toHaveLength(2));
    vi.mocked(authedFetch).mockImplementationOnce(outcome as never);
    let resolved: boolean | undefined;
    await act(async () => {
      resolved = await result.current.deleteTemplate(12);
    });
    expect(resolved).toBe(deleted);
    expect(vi.mocked(authedFetch).mock.calls.at(-1)).toEqual([
      "/v11/delete-word-template",
      { method: "POST", body: '{"template_id":12}' },
      "tok",
      clearAuth,
    ]);
    expect(result.current.userTemplates.map((t) => t.id)).toEqual(deleted ? [13] : [12, 13]);
  });

  it("deletes nothing without a token", async () => {
    token = "";
    const { result } = renderHook(() => useTemplates());
    expect(await result.current.deleteTemplate(12)).toBe(false);
    expect(authedFetch).not.toHaveBeenCalled();
  });
});
