import type { Page } from "playwright-core";

// What starts a timed step: a sidebar tab, a button of the view by its text, or
// events delivered through the bridge, each in a task of its own as the host's
// evaluated scripts arrive.
export type Action =
  | { tab: string }
  | { button: string }
  | { burst: { event: string; payloads: unknown[]; targets: [number, number][] } };

// The state that ends a timed step; every given condition must hold.
export interface Ready {
  // This many elements match the selector (and hold the text, when one is given).
  count?: [selector: string, n: number, text?: string];
  // The view's section headings include this text.
  heading?: string;
  // No element matches this selector.
  absent?: string;
  // This command has answered since the step started.
  answered?: string;
  // The windowed list of this name holds this many entries and draws at least one.
  list?: [name: string, n: number];
  // At least one element matches the selector, and every one holds the text.
  every?: [selector: string, text: string];
}

// What the benchmarks measure inside the page; put there once by `installProbes`.
interface Probes {
  // ms from the action until `ready` holds and the frame showing it has been painted.
  timeToPaint(action: Action, ready: Ready): Promise<number>;
  // The longest gap (ms) between animation frames while the view scrolls from top to
  // bottom in `frames` equal steps, one per frame; `range` is the distance scrolled.
  scrollGaps(frames: number): Promise<{ maxGap: number; range: number }>;
}

declare global {
  interface Window {
    __probes: Probes;
  }
}

interface HostWindow {
  __PELMORA__: { deliver(event: string, payload: unknown, targets: [number, number][]): void };
}

// Generous: a loaded machine with software rendering paints 1,000 cards slowly.
const DONE_TIMEOUT_MS = 600_000;

export async function installProbes(page: Page): Promise<void> {
  await page.evaluate((doneTimeout) => {
    const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
    // A task queued from a frame callback runs once that frame has been painted.
    const afterPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const answered: string[] = [];

    // The bridge calls fetch for each command; note which ones have answered.
    const fetchFirst = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await fetchFirst(input, init);
      const command = String(input).split("/__ipc/")[1];
      if (command !== undefined) answered.push(decodeURIComponent(command));
      return response;
    };

    // Checked on every change of the page and on every frame (an answer may leave the DOM as it was).
    const until = (done: () => boolean) =>
      new Promise<void>((resolve, reject) => {
        let settled = false;
        const settle = (error?: Error) => {
          if (settled) return;
          settled = true;
          observer.disconnect();
          clearTimeout(timer);
          if (error) reject(error);
          else resolve();
        };
        const check = () => {
          if (!settled && done()) settle();
        };
        const observer = new MutationObserver(check);
        const timer = setTimeout(
          () => settle(new Error(`the page did not reach the awaited state within ${doneTimeout} ms`)),
          doneTimeout,
        );
        const poll = () => {
          check();
          if (!settled) requestAnimationFrame(poll);
        };
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        poll();
      });

    const holds = (ready: Ready) =>
      (!ready.count ||
        [...document.querySelectorAll(ready.count[0])].filter((e) => e.textContent?.includes(ready.count![2] ?? ""))
          .length === ready.count[1]) &&
      (!ready.heading ||
        [...document.querySelectorAll("main h2")].some((h) => h.textContent?.includes(ready.heading!))) &&
      (!ready.absent || !document.querySelector(ready.absent)) &&
      (!ready.answered || answered.includes(ready.answered)) &&
      (!ready.list ||
        (document.querySelector(`[data-list="${ready.list[0]}"]`)?.getAttribute("data-count") === String(ready.list[1]) &&
          !!document.querySelector(`[data-list="${ready.list[0]}"] [data-index]`))) &&
      (!ready.every ||
        ((nodes) => nodes.length > 0 && nodes.every((e) => e.textContent?.includes(ready.every![1])))([
          ...document.querySelectorAll(ready.every[0]),
        ]));

    const burst = (event: string, payloads: unknown[], targets: [number, number][]) =>
      new Promise<void>((resolve) => {
        if (payloads.length === 0) return resolve();
        const channel = new MessageChannel();
        let next = 0;
        channel.port1.onmessage = () => {
          (window as unknown as HostWindow).__PELMORA__.deliver(event, payloads[next++], targets);
          if (next === payloads.length) {
            channel.port1.close();
            resolve();
          }
        };
        for (let i = 0; i < payloads.length; i++) channel.port2.postMessage(null);
      });

    const act = (action: Action) => {
      if ("burst" in action) return burst(action.burst.event, action.burst.payloads, action.burst.targets);
      const button =
        "tab" in action
          ? document.querySelector<HTMLButtonElement>(`nav button[aria-label="${action.tab}"]`)
          : [...document.querySelectorAll("main button")].find((b) => b.textContent?.trim() === action.button);
      if (!(button instanceof HTMLButtonElement)) throw new Error(`no button for ${JSON.stringify(action)}`);
      button.click();
    };

    window.__probes = {
      async timeToPaint(action, ready) {
        answered.length = 0;
        const start = performance.now();
        await act(action);
        await until(() => holds(ready));
        await afterPaint();
        return performance.now() - start;
      },
      async scrollGaps(frames) {
        const view = document.querySelector<HTMLElement>("main .overflow-auto")!;
        const range = view.scrollHeight - view.clientHeight;
        view.scrollTo({ top: 0, behavior: "instant" });
        await nextFrame();
        let last = await nextFrame();
        let maxGap = 0;
        for (let step = 1; step <= frames; step++) {
          view.scrollTo({ top: (range * step) / frames, behavior: "instant" });
          const now = await nextFrame();
          maxGap = Math.max(maxGap, now - last);
          last = now;
        }
        view.scrollTo({ top: 0, behavior: "instant" });
        return { maxGap, range };
      },
    };
  }, DONE_TIMEOUT_MS);
}

export function timeToPaint(page: Page, action: Action, ready: Ready): Promise<number> {
  return page.evaluate(([a, r]) => window.__probes.timeToPaint(a, r), [action, ready] as const);
}

// Frames a scroll of the whole view takes: about two seconds at 60 frames a second.
const SCROLL_FRAMES = 120;

export async function longestFrameGap(page: Page): Promise<number> {
  const { maxGap } = await page.evaluate((frames) => window.__probes.scrollGaps(frames), SCROLL_FRAMES);
  return maxGap;
}
