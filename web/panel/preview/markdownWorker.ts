// Worker: parses runs of Markdown for the preview (see markdownWorkers.ts).
import { convertRuns, type ConvertedRuns } from "./convertRuns";

export type WorkerRequest = { id: number; texts: string[] };
export type WorkerReply = { id: number } & ConvertedRuns;

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const { id, texts } = event.data;
  const reply: WorkerReply = { id, ...convertRuns(texts) };
  self.postMessage(reply);
};
