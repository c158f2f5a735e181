import { afterPaint } from "./afterPaint";

describe("afterPaint", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    ["at the start of the frame after the next one", true, 32],
    ["after a while when no frame comes (hidden window)", false, 100],
  ])("runs the task once %s", (_name, frames, ms) => {
    let callbacks: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => callbacks.push(cb));
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const frame = () => {
      const due = callbacks;
      callbacks = [];
      for (const cb of due) cb(performance.now());
    };
    const task = vi.fn();
    afterPaint(task);
    for (let t = 16; t <= 200; t += 16) {
      vi.advanceTimersByTime(16);
      if (frames) frame();
      expect(task).toHaveBeenCalledTimes(t >= ms ? 1 : 0);
    }
  });

  it("runs nothing once cancelled", () => {
    const task = vi.fn();
    afterPaint(task).cancel();
    vi.advanceTimersByTime(500);
    expect(task).not.toHaveBeenCalled();
  });
});
