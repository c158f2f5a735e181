// Worker: turns runs of Markdown into HTML trees for the preview (see markdownWorkers.ts).
import { runsToHtmlTrees } from "./markdownPipeline";

export type WorkerRequest = { id: number; texts: string[] };
export type WorkerReply = { id: number; trees: ReturnType<typeof runsToHtmlTrees> };

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const { id, texts } = event.data;
  const reply: WorkerReply = { id, trees: runsToHtmlTrees(texts) };
  self.postMessage(reply);
};
