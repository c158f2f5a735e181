// Worker: parses runs of Markdown for the preview (see markdownWorkers.ts).
import { convertRuns, type ConvertedRuns } from "./convertRuns";

export type WorkerRequest = { id: number; texts: string[] };
export type WorkerReply = { id: number } & ConvertedRuns;
/** Sent once, when the worker's script has loaded. */
export type WorkerReady = { ready: true };

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const { id, texts } = event.data;
  const reply: WorkerReply = { id, ...convertRuns(texts) };
  self.postMessage(reply);
};

self.postMessage({ ready: true } satisfies WorkerReady);
