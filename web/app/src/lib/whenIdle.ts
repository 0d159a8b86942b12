// Runs work once the page has nothing urgent to paint. The engine's idle callback
// where there is one; WebKitGTK has none, so there the first animation frame that
// follows the one before it quickly (the page had little to draw) stands for idle.
// A page kept busy, or a window that draws no frames (hidden), still gets the work
// done after a while.

// A frame this soon after the one before found the page with little to paint.
const QUIET_FRAME_MS = 50;
const LONGEST_WAIT_MS = 3000;

// Calls `work` once, when idle; the answer cancels it.
export function whenIdle(work: () => void): () => void {
  let done = false;
  let frame = 0;
  let idle: number | undefined;
  const run = () => {
    if (done) return;
    done = true;
    cancel();
    work();
  };
  const fallback = setTimeout(run, LONGEST_WAIT_MS);
  const cancel = () => {
    done = true;
    clearTimeout(fallback);
    if (frame) cancelAnimationFrame(frame);
    if (idle !== undefined) cancelIdleCallback(idle);
  };
  if (typeof requestIdleCallback === "function") {
    idle = requestIdleCallback(run, { timeout: LONGEST_WAIT_MS });
  } else {
    let last = -1;
    const watch = (now: number) => {
      frame = 0;
      if (last >= 0 && now - last <= QUIET_FRAME_MS) run();
      else {
        last = now;
        frame = requestAnimationFrame(watch);
      }
    };
    frame = requestAnimationFrame(watch);
  }
  return cancel;
}

// Calls `work` once the next frame has painted (or, without frames, after a while);
// the answer cancels it.
export function afterNextPaint(work: () => void): () => void {
  let done = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const once = () => {
    if (done) return;
    done = true;
    cancel();
    work();
  };
  const fallback = setTimeout(once, LONGEST_WAIT_MS);
  const frame = requestAnimationFrame(() => {
    // The frame's callbacks run before it paints; a task queued here runs after.
    timer = setTimeout(once, 0);
  });
  const cancel = () => {
    clearTimeout(fallback);
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
  return () => {
    done = true;
    cancel();
  };
}
