// Starting a Markdown worker takes a moment: the page's engine loads and runs its script before it
// takes any work. While a conversation is being fetched the workers start, so that the preview that
// follows hands them its runs at once.
import { markdownWorkers } from "./markdownWorkers";

/** Starts the preview's workers; resolves when they are ready or cannot start. */
export function preparePreview(): Promise<void> {
  return markdownWorkers()?.start?.() ?? Promise.resolve();
}
