import { afterPaint } from "./afterPaint";

describe("afterPaint", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    ["at the start of the frame after the next one", "visible", 16, 32],
    ["after the frame after a late one (a long layout)", "visible", 300, 316],
    ["after a while when no frame comes (hidden window)", "hidden", Infinity, 100],
    ["after a longer while when a shown page draws no frame", "visible", Infinity, 2000],
  ])("runs the task once %s", (_name, visibility, firstFrameMs, ms) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility as DocumentVisibilityState);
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
    let next = firstFrameMs;
    for (let t = 4; t <= 2500; t += 4) {
      vi.advanceTimersByTime(4);
      if (t >= next) {
        frame();
        next = t + 16;
      }
      expect(task).toHaveBeenCalledTimes(t >= ms ? 1 : 0);
    }
  });

  it("runs the task once the page is hidden while it waits", () => {
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    vi.stubGlobal("requestAnimationFrame", () => 1);
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const task = vi.fn();
    afterPaint(task);
    vi.advanceTimersByTime(500);
    expect(task).not.toHaveBeenCalled();
    visibility.mockReturnValue("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(task).toHaveBeenCalledTimes(1);
  });

  it("runs nothing once cancelled", () => {
    const task = vi.fn();
    afterPaint(task).cancel();
    vi.advanceTimersByTime(500);
    expect(task).not.toHaveBeenCalled();
  });
});
