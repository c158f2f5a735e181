import { getCurrentWindow } from "../platform";

// How far the pointer travels with the button held before a press becomes a window move. Below it
// the press stays a click: the page gets its release.
const DRAG_THRESHOLD = 4;

let pending: (() => void) | null = null;

/**
 * Arms a window move for a primary press: it starts once the pointer has moved a few pixels with
 * the button still held (the native side moves the window from that held press), and is dropped
 * when the button comes up first.
 */
export function dragWindowAfterMove(press: { button: number; clientX: number; clientY: number }): void {
  pending?.();
  if (press.button !== 0) return;
  const { clientX: x, clientY: y } = press;
  const stop = () => {
    document.removeEventListener("mousemove", onMove, true);
    document.removeEventListener("mouseup", stop, true);
    window.removeEventListener("blur", stop);
    pending = null;
  };
  const onMove = (event: MouseEvent) => {
    if ((event.buttons & 1) === 0) return stop();
    if (Math.hypot(event.clientX - x, event.clientY - y) < DRAG_THRESHOLD) return;
    stop();
    getCurrentWindow()
      .startDragging()
      .catch(() => undefined);
  };
  document.addEventListener("mousemove", onMove, true);
  document.addEventListener("mouseup", stop, true);
  window.addEventListener("blur", stop);
  pending = stop;
}
