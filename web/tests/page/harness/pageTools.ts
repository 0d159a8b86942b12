import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";
import type { Behaviour } from "./backEnd";
import type { OpenOptions, OpenPage } from "./browser";

export const ACCEPTED = { agreement_accepted: "true" };

// Local storage with the terms accepted and AppStore's copy of the default export folder.
export function storageWithExportFolder(folder: string): Record<string, string> {
  const settings = {
    defaultExportPath: folder,
    gpuEnabled: true,
    aiProvider: "lmstudio",
    lmStudioUrl: "http://localhost:1234",
    requestInterval: 1000,
    maxRetries: 3,
  };
  return { ...ACCEPTED, "app-storage": JSON.stringify({ state: { theme: "light", settings }, version: 0 }) };
}

// Opens the app and shows the tab with that sidebar label once its view has rendered `ready`.
export async function openTab(
  open: (options?: OpenOptions) => Promise<OpenPage>,
  label: string,
  ready: string,
  options: OpenOptions = {},
): Promise<OpenPage> {
  const opened = await open({ storage: ACCEPTED, ...options });
  if (label !== "本地视频") await opened.page.getByRole("button", { name: label, exact: true }).click();
  await opened.page.locator("main").getByText(ready, { exact: true }).first().waitFor();
  return opened;
}

const variants: [string, string][] = [
  ["bg-danger-950", "error"],
  ["bg-caution-950", "warning"],
  ["bg-brand-950", "info"],
  ["bg-positive-950", "success"],
  ["bg-ink-900", "default"],
];

export interface ShownToast {
  variant: string;
  title: string;
  description: string;
}

// The open toasts, in the region's markup order.
export async function shownToasts(page: Page): Promise<ShownToast[]> {
  const items = await page.locator("[role=region] li").evaluateAll((nodes) =>
    nodes.map((node) => ({
      className: node.className,
      title: node.querySelector("[class*=font-semibold]")?.textContent ?? "",
      description: node.querySelector("[class*=opacity-90]")?.textContent ?? "",
    })),
  );
  return items.map(({ className, title, description }) => ({
    variant: variants.find(([cls]) => className.split(/\s+/).includes(cls))?.[1] ?? "none",
    title,
    description,
  }));
}

// Waits for a toast with that title and answers it.
export async function toastTitled(page: Page, title: string): Promise<ShownToast> {
  let found: ShownToast | undefined;
  await expect
    .poll(async () => {
      found = (await shownToasts(page)).find((t) => t.title === title);
      return found !== undefined;
    })
    .toBe(true);
  return found!;
}

export async function grantClipboard(page: Page): Promise<void> {
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
}

export function readClipboard(page: Page): Promise<string> {
  return page.evaluate(() => navigator.clipboard.readText());
}

// The clipboard refuses every write, as a web view without clipboard access does.
export async function refuseClipboard(page: Page): Promise<void> {
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
  });
}

// Records the page's new-window requests instead of opening them.
export async function recordNewWindows(page: Page): Promise<() => Promise<unknown[][]>> {
  await page.evaluate(() => {
    const opened: unknown[][] = [];
    Object.assign(window, { __opened: opened });
    window.open = (...args: unknown[]) => {
      opened.push(args);
      return null;
    };
  });
  return () => page.evaluate(() => (window as unknown as { __opened: unknown[][] }).__opened);
}

// Sends a synthetic drop of named files at a point, answering whether the page cancelled it.
export function dropFiles(page: Page, selector: string | null, names: string[]): Promise<boolean> {
  return page.evaluate(
    ([target, files]) => {
      const element = target ? document.querySelector(target)! : document.body;
      const transfer = new DataTransfer();
      for (const name of files) transfer.items.add(new File(["x"], name, { type: "application/octet-stream" }));
      const init = { bubbles: true, cancelable: true, dataTransfer: transfer };
      element.dispatchEvent(new DragEvent("dragenter", init));
      element.dispatchEvent(new DragEvent("dragover", init));
      const drop = new DragEvent("drop", init);
      element.dispatchEvent(drop);
      return drop.defaultPrevented;
    },
    [selector, names] as const,
  );
}

// A transparent 1x1 PNG stands in for a thumbnail; a coloured one for the screenshots.
export const THUMBNAIL =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// `get_videos_info` as the local-video page calls it, once per chosen file, several at a
// time (so in any order): the file at place n of `paths` reads the record at place n of
// `infos`; a file without one reads nothing.
export function readsInTurn(infos: readonly unknown[], paths: readonly string[]): Behaviour {
  return {
    reply: (args) => {
      const at = paths.indexOf((args.paths as string[])[0]);
      return at >= 0 && at < infos.length ? [infos[at]] : [];
    },
  };
}

// How far a progress bar is drawn, in percent of its track (to 0.1).
export function barFill(bar: Locator): Promise<number> {
  return bar.evaluate((track) => {
    const box = track.getBoundingClientRect();
    const fill = track.firstElementChild!.getBoundingClientRect();
    return Math.round(((Math.min(fill.right, box.right) - box.left) / box.width) * 1000) / 10;
  });
}

// How many lines a text element shows, and whether it holds more than it shows.
export function shownLines(element: Locator): Promise<{ lines: number; cut: boolean }> {
  return element.evaluate((node) => {
    const lineHeight = parseFloat(getComputedStyle(node).lineHeight);
    return { lines: Math.round(node.clientHeight / lineHeight), cut: node.scrollHeight > node.clientHeight + 1 };
  });
}

// What makes a row of a windowed list costly to draw again and again: an endless
// animation, a blurred shadow, content clipped to rounded corners, or an animated
// progress fill. Each finding names the row's list and the element's classes.
export function rowCosts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const rows = Array.from(document.querySelectorAll("[data-list] > div"));
    const inRow = (node: Element) => rows.some((row) => row.contains(node));
    const name = (node: Element) =>
      `${node.closest("[data-list]")?.getAttribute("data-list")}: ${node.tagName.toLowerCase()}.${node.getAttribute("class") ?? ""}`;
    const found: string[] = [];
    for (const animation of document.getAnimations()) {
      const target = (animation.effect as KeyframeEffect | null)?.target;
      if (target && inRow(target) && animation.effect?.getComputedTiming().iterations === Infinity)
        found.push(`endless animation ${name(target)}`);
    }
    for (const row of rows)
      for (const node of [row, ...Array.from(row.querySelectorAll("*"))]) {
        const style = getComputedStyle(node);
        const blurred = style.boxShadow
          .split(/,(?![^(]*\))/)
          .some((one) => one !== "none" && !/rgba\(0, 0, 0, 0\)/.test(one) && parseFloat((one.match(/-?[\d.]+px/g) ?? [])[2] ?? "0") > 0);
        if (blurred) found.push(`shadow ${name(node)}`);
        // A scrolling box must clip; clipping for looks need not.
        const clips = style.overflow === "hidden" || style.overflow === "clip";
        if (clips && parseFloat(style.borderTopLeftRadius) > 0)
          found.push(`rounded clip ${name(node)}`);
        if (node.closest('[role="progressbar"]') && parseFloat(style.transitionDuration) > 0)
          found.push(`animated progress ${name(node)}`);
      }
    return found;
  });
}
