import type { Page } from "playwright-core";
import { expect } from "vitest";

// Under a paused page clock the test runs time itself, but the page sets its timers
// when answers and modules arrive, in real time. Run as an init script, this notes
// the delay of every timer the page sets, so that a test first waits for the timer it
// means to run out, however long those arrivals take on a busy machine.
export function noteTimers(): void {
  const delays: number[] = [];
  Object.defineProperty(window, "__timerDelays", { value: delays });
  const noting = (set: typeof setTimeout) =>
    ((handler: TimerHandler, delay?: number, ...args: unknown[]) => {
      delays.push(Number(delay) || 0);
      return set(handler, delay, ...args);
    }) as typeof setTimeout;
  // The page clock puts its own setTimeout in place by assignment, before or after this runs.
  let current = noting(window.setTimeout);
  Object.defineProperty(window, "setTimeout", {
    configurable: true,
    get: () => current,
    set: (replacement: typeof setTimeout) => {
      current = noting(replacement);
    },
  });
}

// Waits until the page has set `count` timers of `delay` ms since it loaded (pages opened with `clock`).
export async function timerSet(page: Page, delay: number, count = 1): Promise<void> {
  await expect
    .poll(() =>
      page.evaluate((ms) => (window as unknown as { __timerDelays: number[] }).__timerDelays.filter((d) => d === ms).length, delay),
    )
    .toBeGreaterThanOrEqual(count);
}
