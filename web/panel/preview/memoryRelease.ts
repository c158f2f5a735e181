// After a long text the web process keeps what drawing it used (the engine's caches, the garbage
// of its heaps) long after a short text replaced it; the web extension gives that back when the
// page dispatches this event on its document (src/web_extension/memory_release.h).
export const memoryReleaseEvent = "velmo:release-memory";

// A text at least this long leaves enough behind to be worth a release, once a text of at most
// a quarter of the longest drawn since the last release replaces it.
const longChars = 256 * 1024;
const shrink = 4;
// The release holds the page for a few hundred milliseconds, so it waits until the panel has been
// left alone this long (no press, key or wheel), or runs at once when the panel is hidden.
export const releaseQuietMs = 3000;
const inputEvents = ["pointerdown", "keydown", "wheel"] as const;

let longest = 0;
let timer: ReturnType<typeof setTimeout> | undefined;

function release() {
  stopWaiting();
  document.dispatchEvent(new Event(memoryReleaseEvent));
}

function postpone() {
  clearTimeout(timer);
  timer = setTimeout(release, releaseQuietMs);
}

function onVisibility() {
  if (document.visibilityState === "hidden") release();
}

function stopWaiting() {
  clearTimeout(timer);
  timer = undefined;
  for (const name of inputEvents) window.removeEventListener(name, postpone, true);
  document.removeEventListener("visibilitychange", onVisibility);
}

/** Notes a text drawn whole; asks for the release when it is much shorter than a long one drawn before it. */
export function textDrawn(chars: number) {
  longest = Math.max(longest, chars);
  if (longest < longChars || chars * shrink > longest) return;
  longest = chars;
  if (document.visibilityState === "hidden") return release();
  if (timer === undefined) {
    for (const name of inputEvents) window.addEventListener(name, postpone, { capture: true, passive: true });
    document.addEventListener("visibilitychange", onVisibility);
  }
  postpone();
}
