// A few workers that parse runs of Markdown beside the page. Parsing is most of the cost of a long
// preview, and the runs are independent, so several cores share it; the page only typesets formulas
// and builds the React elements. The workers also highlight the code they find, so that drawing it
// finds the result ready. Without workers (or after one fails) the page parses by itself.
import type { Root as HastRoot } from "hast";
import { rememberHighlight } from "./highlighter";
import { runsToHtmlTrees } from "./markdownPipeline";
import type { WorkerReply, WorkerRequest } from "./markdownWorker";

export interface RunConverter {
  /** The HTML trees of `texts` (see runsToHtmlTrees); rejects when the work could not be done. */
  convert(texts: string[]): Promise<HastRoot[]>;
  /** Does the last batch no worker has taken yet on the calling thread; false when there is none. */
  helpOut(): boolean;
}

type Job = { texts: string[]; resolve: (trees: HastRoot[]) => void; reject: (error: Error) => void };

class WorkerPool implements RunConverter {
  private idle: Worker[] = [];
  private busy = new Map<Worker, Job>();
  private queue: Job[] = [];
  private started = 0;
  private broken = false;
  private nextId = 0;

  constructor(private size: number) {}

  convert(texts: string[]): Promise<HastRoot[]> {
    if (this.broken) return Promise.reject(new Error("the Markdown workers failed"));
    return new Promise((resolve, reject) => {
      this.queue.push({ texts, resolve, reject });
      this.dispatch();
    });
  }

  helpOut(): boolean {
    const job = this.queue.pop();
    if (!job) return false;
    job.resolve(runsToHtmlTrees(job.texts));
    return true;
  }

  private dispatch() {
    while (this.queue.length > 0) {
      const worker = this.idle.pop() ?? this.spawn();
      if (!worker) return;
      const job = this.queue.shift()!;
      this.busy.set(worker, job);
      const request: WorkerRequest = { id: this.nextId++, texts: job.texts };
      worker.postMessage(request);
    }
  }

  private spawn(): Worker | undefined {
    if (this.started >= this.size) return undefined;
    this.started += 1;
    const worker = new Worker(new URL("./markdownWorker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<WorkerReply>) => {
      const job = this.busy.get(worker);
      this.busy.delete(worker);
      this.idle.push(worker);
      for (const [language, code, html] of event.data.highlights) rememberHighlight(code, language, html);
      job?.resolve(event.data.trees);
      this.dispatch();
    };
    worker.onerror = () => this.fail();
    return worker;
  }

  // A worker that cannot load or throws takes the pool down; what was asked of it fails over to the page.
  private fail() {
    this.broken = true;
    const error = new Error("the Markdown workers failed");
    for (const job of [...this.busy.values(), ...this.queue]) job.reject(error);
    for (const worker of [...this.busy.keys(), ...this.idle]) worker.terminate();
    this.busy.clear();
    this.idle = [];
    this.queue = [];
  }
}

let pool: RunConverter | null | undefined;

/** The page's worker pool, started on first use; null where the page cannot run workers. */
export function markdownWorkers(): RunConverter | null {
  if (pool === undefined) {
    const cores = typeof navigator !== "undefined" ? navigator.hardwareConcurrency || 2 : 2;
    pool = typeof Worker === "function" ? new WorkerPool(Math.max(1, Math.min(3, cores - 1))) : null;
  }
  return pool;
}
