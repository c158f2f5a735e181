// How long to wait for a frame at most: a hidden window draws none, and the work must go on anyway.
// A shown one draws them, but the next may come late behind the layout of what was just committed;
// going on before it would put the rest into the same frame as the first screenful.
const frameWaitMs = 100;
const shownFrameWaitMs = 2000;

/**
 * Runs `task` once the next frame has been drawn: at the start of the frame after it, so that what
 * else waits for that paint goes first (or, without frames, after `frameWaitMs` in a hidden page).
 */
export function afterPaint(task: () => void): { cancel(): void } {
  let frame = 0;
  let done = false;
  const stop = () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    document.removeEventListener("visibilitychange", onHidden);
  };
  const run = () => {
    if (done) return;
    stop();
    task();
  };
  const onHidden = () => {
    if (document.visibilityState === "hidden") run();
  };
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(run);
  });
  const fallback = setTimeout(run, document.visibilityState === "hidden" ? frameWaitMs : shownFrameWaitMs);
  document.addEventListener("visibilitychange", onHidden);
  return { cancel: stop };
}
