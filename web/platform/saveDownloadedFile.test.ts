import { byteListJsonParts, saveDownloadedFile } from "./saveDownloadedFile";

// The native side, replaced by a listener that answers each call on the page's bridge events: a
// call's text is its pieces, if any, and then the call event's own.
let sent: string[] = [];
let pieceCounts: number[] = [];
function answerCalls(reply: (message: { id: number }) => unknown) {
  let pieces: string[] = [];
  const onPiece = (event: Event) => pieces.push((event as CustomEvent<string>).detail);
  const onCall = (event: Event) => {
    const text = [...pieces, (event as CustomEvent<string>).detail].join("");
    pieceCounts.push(pieces.length + 1);
    pieces = [];
    sent.push(text);
    const message = JSON.parse(text) as { id: number };
    document.dispatchEvent(new CustomEvent("velmo:reply", { detail: JSON.stringify(reply(message)) }));
  };
  document.addEventListener("velmo:call-piece", onPiece);
  document.addEventListener("velmo:call", onCall);
  return () => {
    document.removeEventListener("velmo:call-piece", onPiece);
    document.removeEventListener("velmo:call", onCall);
  };
}

beforeEach(() => {
  sent = [];
  pieceCounts = [];
});

describe("byteListJsonParts", () => {
  const allValues = Uint8Array.from({ length: 256 }, (_, i) => i);
  it.each([
    ["nothing", new Uint8Array(), 64],
    ["one byte", Uint8Array.of(7), 64],
    ["every byte value in one chunk", allValues, 256],
    ["every byte value in chunks of 5", allValues, 5],
    ["exactly two chunks", allValues.subarray(90, 110), 10],
    ["two chunks and a byte", allValues.subarray(90, 111), 10],
    ["three-digit numbers last", allValues.subarray(250), 4],
  ])("writes %s as JSON.stringify writes the array of numbers", (_, bytes, chunkBytes) => {
    expect(byteListJsonParts(bytes, chunkBytes).join("")).toBe(JSON.stringify(Array.from(bytes)));
  });
});

describe("saveDownloadedFile", () => {
  it("sends one save_downloaded_file call holding the name, the bytes and the folder", async () => {
    const stop = answerCalls((m) => ({ id: m.id, ok: true, value: { fileName: "a (1).pdf", path: "/d/a (1).pdf" } }));
    const saved = await saveDownloadedFile({ fileName: '报告 "b".pdf', bytes: Uint8Array.of(0, 255, 16), downloadDir: "/d" });
    stop();
    expect(saved).toEqual({ fileName: "a (1).pdf", path: "/d/a (1).pdf" });
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0])).toEqual({
      id: expect.any(Number),
      cmd: "save_downloaded_file",
      args: { fileName: '报告 "b".pdf', bytes: [0, 255, 16], downloadDir: "/d" },
    });
  });

  it("sends a long document in pieces of the message, never joined into one text", async () => {
    const stop = answerCalls((m) => ({ id: m.id, ok: true, value: { fileName: "x", path: "/x" } }));
    const bytes = Uint8Array.from({ length: 3 * (1 << 18) + 5 }, (_, i) => (i * 7) & 255);
    await saveDownloadedFile({ fileName: "x", bytes });
    stop();
    // The call's head, the name, "[", four chunks of bytes, "]", the folder and the closing brace.
    expect(pieceCounts).toEqual([10]);
    // Compared as bytes: a deep comparison of two arrays of 786,437 numbers takes seconds.
    const received = Uint8Array.from(JSON.parse(sent[0]).args.bytes as number[]);
    expect(Buffer.compare(received, bytes)).toBe(0);
    expect(received.length).toBe(bytes.length);
  });

  it.each([undefined, null])("sends a missing folder (%s) as null", async (downloadDir) => {
    const stop = answerCalls((m) => ({ id: m.id, ok: true, value: { fileName: "x", path: "/x" } }));
    await saveDownloadedFile({ fileName: "x", bytes: new Uint8Array(), downloadDir });
    stop();
    expect(JSON.parse(sent[0]).args).toEqual({ fileName: "x", bytes: [], downloadDir: null });
  });

  it("rejects with the command's error text", async () => {
    const stop = answerCalls((m) => ({ id: m.id, ok: false, error: "unknown path" }));
    await expect(saveDownloadedFile({ fileName: "x", bytes: Uint8Array.of(1) })).rejects.toBe("unknown path");
    stop();
  });
});
