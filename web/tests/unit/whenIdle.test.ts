import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextPaint, whenIdle } from "../../app/src/lib/whenIdle";

// Animation frames the test draws itself, at the times it says; no idle callback, as in WebKitGTK.
let frames: Map<number, (now: number) => void>;
let nextFrame: number;
function drawFrame(now: number) {
  const waiting = [...frames.values()];
  frames.clear();
  waiting.forEach((callback) => callback(now));
}

beforeEach(() => {
  vi.useFakeTimers();
  frames = new Map();
  nextFrame = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: (now: number) => void) => {
    frames.set(nextFrame, callback);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
});
afterEach(() => vi.useRealTimers());

describe("whenIdle without an idle callback", () => {
  it("runs at the first frame that follows the one before quickly, once", () => {
    const work = vi.fn();
    whenIdle(work);
    for (const now of [0, 200, 400]) drawFrame(now); // a busy page: frames 200 ms apart
    expect(work).not.toHaveBeenCalled();
    drawFrame(416);
    expect(work).toHaveBeenCalledTimes(1);
    drawFrame(432);
    vi.advanceTimersByTime(5000);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("still runs after a while on a page that stays busy or draws no frames, and not after a cancel", () => {
    const work = vi.fn();
    whenIdle(work);
    drawFrame(0);
    vi.advanceTimersByTime(2999);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(work).toHaveBeenCalledTimes(1);
    drawFrame(300);
    expect(work).toHaveBeenCalledTimes(1);

    const cancelled = vi.fn();
    whenIdle(cancelled)();
    drawFrame(1000);
    drawFrame(1016);
    vi.advanceTimersByTime(5000);
    expect(cancelled).not.toHaveBeenCalled();
  });
});

describe("afterNextPaint", () => {
  it("runs after the next frame's callbacks, or after a while without frames, and only once", () => {
    const painted = vi.fn();
    afterNextPaint(painted);
    drawFrame(0);
    expect(painted).not.toHaveBeenCalled(); // still inside the frame
    vi.advanceTimersByTime(0);
    expect(painted).toHaveBeenCalledTimes(1);

    const hidden = vi.fn();
    afterNextPaint(hidden);
    vi.advanceTimersByTime(3000);
    expect(hidden).toHaveBeenCalledTimes(1);
    drawFrame(5000); // a frame drawn late adds nothing
    vi.advanceTimersByTime(100);
    expect(hidden).toHaveBeenCalledTimes(1);
  });
});
