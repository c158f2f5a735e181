import { convertRuns } from "./convertRuns";
import type { WorkerReady, WorkerReply, WorkerRequest } from "./markdownWorker";
import { warmUpTexts } from "./warmUp";

// A stand-in for the browser's Worker that does the worker's own work, one message at a time.
class FakeWorker {
  static started: FakeWorker[] = [];
  /** The texts of every request the workers took, in the order they took them. */
  static taken: string[][] = [];
  static failing = false;
  onmessage: ((event: MessageEvent<WorkerReply | WorkerReady>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  /** The texts of each request, in order. */
  received: string[][] = [];
  private loaded = false;
  private queued: WorkerRequest[] = [];
  constructor() {
    FakeWorker.started.push(this);
    // The script loads, says so, then takes the requests sent meanwhile.
    setTimeout(() => {
      this.loaded = true;
      this.onmessage?.(new MessageEvent("message", { data: { ready: true } satisfies WorkerReady }));
      for (const request of this.queued.splice(0)) this.postMessage(request);
    }, 3);
  }
  postMessage({ id, texts }: WorkerRequest) {
    if (!this.loaded) {
      this.queued.push({ id, texts });
      return;
    }
    this.received.push(texts);
    FakeWorker.taken.push(texts);
    setTimeout(() => {
      if (FakeWorker.failing) this.onerror?.(new ErrorEvent("error"));
      else this.onmessage?.(new MessageEvent("message", { data: { id, ...structuredClone(convertRuns(texts)) } }));
    }, 1);
  }
  terminate() {
    this.terminated = true;
  }
}

async function freshPool() {
  vi.resetModules();
  const { markdownWorkers } = await import("./markdownWorkers");
  const { highlightCode } = await import("./highlighter");
  const { typesetFormula } = await import("./rehypeKatexMemo");
  return { pool: markdownWorkers()!, highlightCode, typesetFormula };
}

describe("markdownWorkers", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("navigator", { hardwareConcurrency: 8 });
    FakeWorker.started = [];
    FakeWorker.taken = [];
    FakeWorker.failing = false;
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("spreads batches over two workers, keeps their highlighting and formulas, ends them when idle", async () => {
    const { pool, highlightCode, typesetFormula } = await freshPool();
    const hljs = (await import("highlight.js/lib/core")).default;
    const katex = (await import("katex")).default;
    const highlight = vi.spyOn(hljs, "highlight");
    const typeset = vi.spyOn(katex, "renderToString");
    const answers = Promise.all(["# a", "b $x^2$", "c", "```py\nx = 1\n```"].map((text) => pool.convert([text])));
    await vi.advanceTimersByTimeAsync(5);
    const trees = await answers;
    expect(FakeWorker.started).toHaveLength(2);
    expect(trees.map(([tree]) => (tree.children[0] as { tagName: string }).tagName)).toEqual(["h1", "p", "p", "pre"]);
    // The page draws code and formulas from what the workers made of them (the stand-in calls the
    // libraries here too, so only calls from now on count).
    highlight.mockClear();
    typeset.mockClear();
    expect(highlightCode("x = 1", "py")).toContain("hljs-");
    expect(typesetFormula("Ix^2")).toMatchObject({ className: "katex" });
    expect(highlight).not.toHaveBeenCalled();
    expect(typeset).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeWorker.started.every((w) => w.terminated)).toBe(true);
    const again = pool.convert(["d"]);
    await vi.advanceTimersByTimeAsync(5);
    expect(await again).toHaveLength(1);
    expect(FakeWorker.started).toHaveLength(3);
  });

  it("starts its workers ahead of work, resolving once they have converted a sample, and ends them when none comes", async () => {
    const { pool } = await freshPool();
    let ready = false;
    void pool.start!().then(() => (ready = true));
    expect(FakeWorker.started).toHaveLength(2);
    // Loaded, the sample not converted yet.
    await vi.advanceTimersByTimeAsync(3);
    expect(ready).toBe(false);
    await vi.advanceTimersByTimeAsync(5);
    expect(ready).toBe(true);
    expect(FakeWorker.started.map((worker) => worker.received)).toEqual([[warmUpTexts], [warmUpTexts]]);
    const answer = pool.convert(["# a"]);
    await vi.advanceTimersByTimeAsync(5);
    expect(await answer).toHaveLength(1);
    expect(FakeWorker.started).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeWorker.started.every((w) => w.terminated)).toBe(true);
  });

  it.each([
    ["a long text", 300 * 1024, 5_000],
    ["short texts", 1024, 60_000],
  ])("ends its idle workers once given %s after %i ms", async (_, chars, idle) => {
    const { pool } = await freshPool();
    const answers = Promise.all(Array.from({ length: 4 }, () => pool.convert(["x".repeat(chars / 4)])));
    await vi.advanceTimersByTimeAsync(5);
    await answers;
    await vi.advanceTimersByTimeAsync(idle - 100);
    expect(FakeWorker.started.some((w) => w.terminated)).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(FakeWorker.started.every((w) => w.terminated)).toBe(true);
    // Fresh workers count afresh: short work keeps them the usual time.
    const again = pool.convert(["y"]);
    await vi.advanceTimersByTimeAsync(5_000);
    await again;
    expect(FakeWorker.started.slice(2).some((w) => w.terminated)).toBe(false);
  });

  it("gives each worker some tens of thousands of characters at a time and keeps the rest, the lowest priority first", async () => {
    const { pool } = await freshPool();
    // Two of these fit what a worker holds, three do not.
    const later = [..."abcdef"].map((letter) => pool.convert([letter.repeat(20000)], 5));
    const sooner = pool.convert(["u"], 0);
    expect(FakeWorker.started).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(20);
    await Promise.all([...later, sooner]);
    // "u", asked for last, goes before the two that waited with it.
    const taken = FakeWorker.taken.flat().map((text) => text[0]);
    expect(taken.indexOf("u")).toBeLessThan(taken.indexOf("e"));
    expect(taken.indexOf("u")).toBeLessThan(taken.indexOf("f"));
  });

  it("fails what was asked, and all that follows, once a worker fails", async () => {
    const { pool } = await freshPool();
    FakeWorker.failing = true;
    const asked = pool.convert(["a"]);
    const failed = expect(asked).rejects.toThrow();
    await vi.advanceTimersByTimeAsync(5);
    await failed;
    await expect(pool.convert(["b"])).rejects.toThrow();
    expect(FakeWorker.started.every((w) => w.terminated)).toBe(true);
  });
});
