import { base64ToBytes, bytesToBase64 } from "./base64";

// The native side, replaced: each command answers from the table a test sets.
const native = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
}));
vi.mock("./bridge", () => ({
  invokeRaw: async (cmd: string, args: Record<string, unknown> = {}) => {
    native.calls.push({ cmd, args });
    const answer = native.answers[cmd];
    if (!answer) throw `unknown platform command ${cmd}`;
    return answer(args);
  },
}));
import { fetch } from "./http";

const allBytes = Uint8Array.from({ length: 256 }, (_, i) => i);
const calls = (cmd: string) => native.calls.filter((c) => c.cmd === cmd);

function answerWith(status: number, body: Uint8Array | string, headers: [string, string][] = []) {
  const bytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
  native.answers = {
    "http|fetch": () => 7,
    "http|fetch_send": () => ({ rid: 7, status, statusText: "Test", url: "https://s.example/x", redirected: false, headers }),
    "http|fetch_read_body": () => ({ body: bytesToBase64(bytes) }),
    "http|fetch_cancel": () => null,
    "http|fetch_cancel_body": () => null,
  };
}

beforeEach(() => {
  native.calls.length = 0;
});

describe("base64", () => {
  it.each([
    ["all byte values", allBytes],
    ["more than one chunk", Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7) & 0xff)],
    ["nothing", new Uint8Array()],
  ])("round-trips %s", (_, bytes) => {
    // Compared as bytes: a deep comparison of 100,000 numbers takes seconds on a busy machine.
    const back = base64ToBytes(bytesToBase64(bytes));
    expect(back.length).toBe(bytes.length);
    expect(back.every((byte, i) => byte === bytes[i])).toBe(true);
  });
  it("writes standard base64", () => {
    expect(bytesToBase64(new TextEncoder().encode("ab?"))).toBe("YWI/");
  });
});

describe("fetch", () => {
  it("sends method, URL, headers and a base64 body", async () => {
    answerWith(200, "");
    await fetch("https://s.example/v11/log", {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer t" },
      body: allBytes,
    });
    const sent = calls("http|fetch")[0].args;
    expect(sent.method).toBe("POST");
    expect(sent.url).toBe("https://s.example/v11/log");
    expect(sent.headers).toEqual([
      ["authorization", "Bearer t"],
      ["content-type", "application/json"],
    ]);
    expect(typeof sent.body).toBe("string");
    expect(base64ToBytes(sent.body as string)).toEqual(allBytes);
    expect(calls("http|fetch_send")[0].args).toEqual({ rid: 7 });
  });

  it.each([
    ["a text", "{\"a\":1}", "text/plain;charset=UTF-8", "{\"a\":1}"],
    ["form fields", new URLSearchParams({ q: "a b" }), "application/x-www-form-urlencoded;charset=UTF-8", "q=a+b"],
    ["a blob", new Blob(["hi"], { type: "text/markdown" }), "text/markdown", "hi"],
  ])("encodes %s and gives it a content type", async (_, body, type, text) => {
    answerWith(200, "");
    await fetch("https://s.example/", { method: "POST", body });
    const sent = calls("http|fetch")[0].args;
    expect(sent.headers).toEqual([["content-type", type]]);
    expect(new TextDecoder().decode(base64ToBytes(sent.body as string))).toBe(text);
  });

  it("keeps the caller's content type and sends no body for GET", async () => {
    answerWith(200, "");
    await fetch("https://s.example/", { method: "POST", body: "x", headers: { "content-type": "application/json" } });
    expect(calls("http|fetch")[0].args.headers).toEqual([["content-type", "application/json"]]);
    await fetch(new URL("https://s.example/q"));
    expect(calls("http|fetch")[1].args).toMatchObject({ method: "GET", url: "https://s.example/q", body: null });
    await expect(fetch("https://s.example/", { body: "x" })).rejects.toThrow(TypeError);
  });

  it.each([
    [200, true],
    [299, true],
    [304, false],
    [401, false],
    [500, false],
  ])("status %i gives ok %s", async (status, ok) => {
    answerWith(status, "");
    const response = await fetch("https://s.example/");
    expect(response.status).toBe(status);
    expect(response.ok).toBe(ok);
  });

  it("gives the head's headers and reads the body as text, JSON or bytes", async () => {
    answerWith(200, "{\"data\":{\"id\":12}}", [
      ["Content-Type", "application/json"],
      ["Set-Cookie", "a=1"],
      ["Set-Cookie", "b=2"],
    ]);
    const response = await fetch("https://s.example/");
    expect(response.statusText).toBe("Test");
    expect(response.url).toBe("https://s.example/x");
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(response.headers.getSetCookie()).toEqual(["a=1", "b=2"]);
    expect(calls("http|fetch_read_body")).toHaveLength(0); // read only on demand
    expect(await response.json()).toEqual({ data: { id: 12 } });
    expect(calls("http|fetch_read_body")[0].args).toEqual({ rid: 7 });
    expect(response.bodyUsed).toBe(true);
    await expect(response.text()).rejects.toThrow(TypeError);

    answerWith(200, allBytes);
    const binary = await fetch("https://s.example/file.docx");
    expect(new Uint8Array(await binary.arrayBuffer())).toEqual(allBytes);
    answerWith(200, "中文");
    expect(await (await fetch("https://s.example/")).text()).toBe("中文");
  });

  it("rejects with the native refusal, which names the URL", async () => {
    answerWith(200, "");
    native.answers["http|fetch"] = () => {
      throw "url http://evil.example/ is not allowed by the access policy";
    };
    const failure = fetch("http://evil.example/");
    await expect(failure).rejects.toBeInstanceOf(TypeError);
    await expect(failure).rejects.toThrow("url http://evil.example/ is not allowed by the access policy");
    expect(calls("http|fetch_send")).toHaveLength(0);
  });

  it("cancels a request whose signal is aborted", async () => {
    answerWith(200, "");
    let release!: () => void;
    native.answers["http|fetch_send"] = () =>
      new Promise((_, reject) => {
        release = () => reject("request was cancelled");
      });
    native.answers["http|fetch_cancel"] = () => {
      release();
      return null;
    };
    const controller = new AbortController();
    const pending = fetch("https://s.example/slow", { signal: controller.signal });
    await vi.waitFor(() => expect(calls("http|fetch_send")).toHaveLength(1));
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(calls("http|fetch_cancel")[0].args).toEqual({ rid: 7 });

    const aborted = new AbortController();
    aborted.abort();
    await expect(fetch("https://s.example/", { signal: aborted.signal })).rejects.toMatchObject({ name: "AbortError" });
    expect(calls("http|fetch")).toHaveLength(1);
  });
});
