// How long to wait for a frame at most: a hidden window draws none, and the work must go on anyway.
const frameWaitMs = 100;

/**
 * Runs `task` once the next frame has been drawn: at the start of the frame after it, so that what
 * else waits for that paint goes first (or after `frameWaitMs` without frames).
 */
export function afterPaint(task: () => void): { cancel(): void } {
  let frame = 0;
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    task();
  };
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(run);
  });
  const fallback = setTimeout(run, frameWaitMs);
  return {
    cancel() {
      done = true;
      cancelAnimationFrame(frame);
      clearTimeout(fallback);
    },
  };
}
