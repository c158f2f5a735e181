import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveDownloadedFile } from "./saveDownloadedFile";

// The native side, replaced on the page's bridge events and the page's fetch: uploads are opened
// on "velmo:upload", filled by POST bodies that name where they start, and named by the call.
type Native = {
  openUpload?: (size: number) => { ok: true; value: string } | { ok: false; error: string };
  body?: (token: string, body: Uint8Array) => Response;
  reply?: (message: { id: number }) => unknown;
};
let calls: { id: number; cmd: string; args: unknown; uploads?: Record<string, string> }[] = [];
let opened: number[] = [];
let bodies: Map<string, { at: number; data: Uint8Array }[]>;
let inFlight = 0;
let mostInFlight = 0;
let stop: () => void = () => undefined;

function fakeNative({ openUpload, body, reply }: Native = {}) {
  const answer = (detail: unknown) => document.dispatchEvent(new CustomEvent("velmo:reply", { detail: JSON.stringify(detail) }));
  const onUpload = (event: Event) => {
    const { id, size } = JSON.parse((event as CustomEvent<string>).detail) as { id: number; size: number };
    opened.push(size);
    answer({ id, ...(openUpload ? openUpload(size) : { ok: true, value: `t${opened.length}` }) });
  };
  const onCall = (event: Event) => {
    const message = JSON.parse((event as CustomEvent<string>).detail) as (typeof calls)[number];
    calls.push(message);
    answer(reply ? reply(message) : { id: message.id, ok: true, value: { fileName: "x", path: "/x" } });
  };
  vi.spyOn(window, "fetch").mockImplementation(async (input, init) => {
    const [token, at] = String(input).replace("/.bridge/upload/", "").split("/");
    const data = new Uint8Array(init!.body as Uint8Array);
    bodies.set(token, [...(bodies.get(token) ?? []), { at: Number(at), data }]);
    mostInFlight = Math.max(mostInFlight, ++inFlight);
    await new Promise((resolve) => setTimeout(resolve, 1));
    inFlight--;
    return body ? body(token, data) : new Response("");
  });
  document.addEventListener("velmo:upload", onUpload);
  document.addEventListener("velmo:call", onCall);
  stop = () => {
    document.removeEventListener("velmo:upload", onUpload);
    document.removeEventListener("velmo:call", onCall);
  };
}

// The upload as the native side puts it together: every body where it says it starts.
function joined(parts: { at: number; data: Uint8Array }[] = []): Uint8Array {
  const all = new Uint8Array(parts.reduce((n, part) => Math.max(n, part.at + part.data.length), 0));
  for (const { at, data } of parts) all.set(data, at);
  return all;
}
const same = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((byte, i) => byte === b[i]);

beforeEach(() => {
  calls = [];
  opened = [];
  bodies = new Map();
  mostInFlight = 0;
});
afterEach(() => {
  stop();
  vi.restoreAllMocks();
});

describe("saveDownloadedFile", () => {
  it.each([
    ["no bytes", 0, 0, 0],
    ["a few bytes", 5, 1, 1],
    ["exactly one body", 2 << 20, 1, 1],
    ["two bodies and a byte", (4 << 20) + 1, 3, 2],
    ["seven bodies", 13 << 20, 7, 2],
  ])("sends %s beside the call, in bodies of at most 2 MiB, two at a time, and the call names them", async (_, length, count, atOnce) => {
    fakeNative();
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = (i * 7) & 255;
    const saved = await saveDownloadedFile({ fileName: '报告 "b".pdf', bytes, downloadDir: "/d" });
    expect(saved).toEqual({ fileName: "x", path: "/x" });
    expect(opened).toEqual([length]);
    const sent = bodies.get("t1") ?? [];
    expect(sent).toHaveLength(count);
    expect(sent.every(({ data }) => data.length <= 2 << 20)).toBe(true);
    expect(sent.reduce((n, { data }) => n + data.length, 0)).toBe(length);
    expect(same(joined(sent), bytes)).toBe(true);
    expect(mostInFlight).toBe(atOnce);
    expect(calls).toEqual([
      { id: expect.any(Number), cmd: "save_downloaded_file", args: { fileName: '报告 "b".pdf', downloadDir: "/d" }, uploads: { bytes: "t1" } },
    ]);
  });

  it.each([undefined, null])("sends a missing folder (%s) as null", async (downloadDir) => {
    fakeNative();
    await saveDownloadedFile({ fileName: "x", bytes: Uint8Array.of(1), downloadDir });
    expect(calls[0].args).toEqual({ fileName: "x", downloadDir: null });
  });

  it.each([
    ["an upload the bridge refuses", { openUpload: () => ({ ok: false as const, error: "too many uploads at once" }) }, "too many uploads at once", 0],
    ["a body the program refuses", { body: () => new Response("upload longer than announced", { status: 400 }) }, "upload longer than announced", 2],
    ["the command's error", { reply: (m: { id: number }) => ({ id: m.id, ok: false, error: "unknown path" }) }, "unknown path", 5],
  ])("rejects with the text of %s, and sends nothing after it", async (_, native, error, bodyCount) => {
    fakeNative(native);
    await expect(saveDownloadedFile({ fileName: "x", bytes: new Uint8Array(9 << 20) })).rejects.toBe(error);
    expect(bodies.get("t1") ?? []).toHaveLength(bodyCount);
    expect(calls).toHaveLength(error === "unknown path" ? 1 : 0);
  });
});
