// A few workers that parse runs of Markdown beside the page. Parsing is most of the cost of a long
// preview, and the runs are independent, so several cores share it; the page only typesets formulas
// and builds the React elements. The workers also highlight the code and typeset the formulas they
// find, so that drawing them finds the result ready. Without workers (or after one fails) the page parses by itself.
import type { Root as HastRoot } from "hast";
import type { ConvertedRuns } from "./convertRuns";
import { rememberHighlight } from "./highlighter";
import { rememberFormula } from "./rehypeKatexMemo";
import { warmUpTexts } from "./warmUp";
import type { WorkerReady, WorkerReply, WorkerRequest } from "./markdownWorker";

export interface RunConverter {
  /** The HTML trees of `texts` (see runsToHtmlTrees); rejects when the work could not be done. */
  convert(texts: string[]): Promise<HastRoot[]>;
  /** Starts the workers ahead of work; resolves when they are ready or cannot start (see preparePreview.ts). */
  start?(): Promise<void>;
}

/** What the page does with a worker's answer: keeps its highlighting and formulas, takes its trees. */
export function receive({ trees, highlights, formulas }: ConvertedRuns): HastRoot[] {
  for (const [language, code, html] of highlights) rememberHighlight(code, language, html);
  for (const [key, className, markup] of formulas) rememberFormula(key, { className, markup });
  return trees;
}

const warmUpId = -1;

type Job = { resolve: (trees: HastRoot[]) => void; reject: (error: Error) => void };

// Workers left without work this long end, so that a resident program does not keep their memory;
// after a long text sooner: an idle worker's engine keeps the garbage of its last work for a long
// while, about as much as the text's whole preview, and a text that follows a long one is most often short.
const idleMs = 60_000;
const idleAfterLongMs = 5_000;
const longChars = 256 * 1024;

class WorkerPool implements RunConverter {
  private workers: Worker[] = [];
  /** One per worker: resolved when its script has loaded (or it failed). */
  private ready: Promise<void>[] = [];
  private jobs = new Map<number, Job>();
  private broken = false;
  private nextId = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  /** Characters the running workers were given since they started. */
  private given = 0;

  constructor(private size: number) {}

  // Each batch goes out at once, in turn to each worker: a worker then goes from one to the next by
  // itself, without waiting for the page to hand it work between two of its long tasks.
  convert(texts: string[]): Promise<HastRoot[]> {
    if (this.broken) return Promise.reject(new Error("the Markdown workers failed"));
    clearTimeout(this.idleTimer);
    for (const text of texts) this.given += text.length;
    const id = this.nextId++;
    const worker = this.workers.length < this.size ? this.spawn() : this.workers[id % this.size];
    return new Promise((resolve, reject) => {
      this.jobs.set(id, { resolve, reject });
      const request: WorkerRequest = { id, texts };
      worker.postMessage(request);
    });
  }

  start(): Promise<void> {
    if (this.broken) return Promise.resolve();
    while (this.workers.length < this.size) this.spawn(true);
    if (this.jobs.size === 0) this.endWhenIdle();
    return Promise.all(this.ready).then(() => undefined);
  }

  /**
   * A worker of the pool, ready once its script has loaded; `warm`, for one started ahead of work:
   * ready once it has converted a sample (see warmUp.ts), whose answer is dropped.
   */
  private spawn(warm = false): Worker {
    const worker = new Worker(new URL("./markdownWorker.ts", import.meta.url), { type: "module" });
    let loaded = () => {};
    this.ready.push(new Promise((resolve) => (loaded = resolve)));
    if (warm) worker.postMessage({ id: warmUpId, texts: warmUpTexts } satisfies WorkerRequest);
    worker.onmessage = (event: MessageEvent<WorkerReply | WorkerReady>) => {
      if ("ready" in event.data || event.data.id === warmUpId) {
        if (!warm || !("ready" in event.data)) loaded();
        return;
      }
      this.jobs.get(event.data.id)?.resolve(receive(event.data));
      this.jobs.delete(event.data.id);
      if (this.jobs.size === 0) this.endWhenIdle();
    };
    worker.onerror = () => {
      loaded();
      this.fail();
    };
    this.workers.push(worker);
    return worker;
  }

  private endWhenIdle() {
    clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => this.stop(), this.given >= longChars ? idleAfterLongMs : idleMs);
  }

  // A worker that cannot load or throws takes the pool down; what was asked of it fails over to the page.
  private fail() {
    this.broken = true;
    const error = new Error("the Markdown workers failed");
    for (const job of this.jobs.values()) job.reject(error);
    this.jobs.clear();
    this.stop();
  }

  private stop() {
    clearTimeout(this.idleTimer);
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
    this.ready = [];
    this.given = 0;
  }
}

let pool: RunConverter | null | undefined;

/** The page's worker pool, started on first use; null where the page cannot run workers. */
export function markdownWorkers(): RunConverter | null {
  if (pool === undefined) {
    // Two workers: each pays for the parser's cold start on its own, so more than two made a long
    // text slower to draw whole here, not faster.
    const cores = typeof navigator !== "undefined" ? navigator.hardwareConcurrency || 2 : 2;
    pool = typeof Worker === "function" ? new WorkerPool(Math.max(1, Math.min(2, cores - 1))) : null;
  }
  return pool;
}
