// After a long text the web process keeps what drawing it used (the engine's caches, the garbage
// of its heaps) long after a short text replaced it; the web extension gives that back when the
// page dispatches this event on its document (src/web_extension/memory_release.h).
export const memoryReleaseEvent = "velmo:release-memory";

// A text at least this long leaves enough behind to be worth a release, once a text of at most
// a quarter of the longest drawn since the last release replaces it.
const longChars = 256 * 1024;
const shrink = 4;

let longest = 0;

/** Notes a text drawn whole; asks for the release when it is much shorter than a long one drawn before it. */
export function textDrawn(chars: number) {
  longest = Math.max(longest, chars);
  if (longest < longChars || chars * shrink > longest) return;
  longest = chars;
  document.dispatchEvent(new Event(memoryReleaseEvent));
}
