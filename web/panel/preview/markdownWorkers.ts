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
  /**
   * The HTML trees of `texts` (see runsToHtmlTrees); rejects when the work could not be done. Work of
   * a lower `priority` goes first (the preview gives the index of the run that waits for it).
   */
  convert(texts: string[], priority?: number): Promise<HastRoot[]>;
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
type Pending = { id: number; texts: string[]; priority: number };

// Text a worker holds at once (in one request at least): what it works on and what follows, so
// that it goes on without waiting for the page (busy drawing, perhaps) to hand it more. The rest
// waits on the page, where work asked for later but needed sooner (the run at the top of the view)
// can overtake it.
const heldChars = 48000;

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
  /** Batches not handed to a worker yet, in the order they go; per worker, the text it holds; per request, its worker and text. */
  private pending: Pending[] = [];
  private held: number[] = [];
  private holder = new Map<number, [worker: number, chars: number]>();
  private broken = false;
  private nextId = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  /** Characters the running workers were given since they started. */
  private given = 0;

  constructor(private size: number) {}

  // A batch goes to the worker holding the least text, once it has room for it (see heldChars);
  // until then it waits here with the others, the lowest priority first, in order of asking within one.
  convert(texts: string[], priority = 0): Promise<HastRoot[]> {
    if (this.broken) return Promise.reject(new Error("the Markdown workers failed"));
    clearTimeout(this.idleTimer);
    for (const text of texts) this.given += text.length;
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.jobs.set(id, { resolve, reject });
      let at = this.pending.length;
      while (at > 0 && this.pending[at - 1].priority > priority) at -= 1;
      this.pending.splice(at, 0, { id, texts, priority });
      this.dispatch();
    });
  }

  /** Hands waiting batches to the workers with room for them, starting workers up to the pool's size. */
  private dispatch() {
    while (this.pending.length > 0) {
      if (this.workers.length < this.size) this.spawn();
      let index = 0;
      for (let i = 1; i < this.workers.length; i += 1) if (this.held[i] < this.held[index]) index = i;
      const { id, texts } = this.pending[0];
      const chars = texts.reduce((sum, text) => sum + text.length, 0);
      if (this.held[index] > 0 && this.held[index] + chars > heldChars) return;
      this.pending.shift();
      this.held[index] += chars;
      this.holder.set(id, [index, chars]);
      const request: WorkerRequest = { id, texts };
      this.workers[index].postMessage(request);
    }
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
      const [index, chars] = this.holder.get(event.data.id) ?? [0, 0];
      this.held[index] -= chars;
      this.holder.delete(event.data.id);
      this.dispatch();
      this.jobs.get(event.data.id)?.resolve(receive(event.data));
      this.jobs.delete(event.data.id);
      if (this.jobs.size === 0) this.endWhenIdle();
    };
    worker.onerror = () => {
      loaded();
      this.fail();
    };
    this.workers.push(worker);
    this.held.push(0);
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
    this.pending = [];
    this.stop();
  }

  private stop() {
    clearTimeout(this.idleTimer);
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
    this.held = [];
    this.holder.clear();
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
