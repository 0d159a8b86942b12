import type { Page } from "playwright-core";
import type { OpenOptions, OpenPage } from "../../../web/tests/page/harness/browser";
import { openTab } from "../../../web/tests/page/harness/pageTools";
import { installProbes, longestFrameGap, timeToPaint, type Ready } from "./probes";

export type Opener = (options?: OpenOptions) => Promise<OpenPage>;

// The view that a remount is measured from: light, and fetched before the timing starts.
const AWAY_TAB = "关于软件";

// A fresh app on the given tab, with the probes in place.
export async function openView(open: Opener, label: string, ready: string, options: OpenOptions = {}): Promise<OpenPage> {
  const opened = await openTab(open, label, ready, options);
  await installProbes(opened.page);
  return opened;
}

export async function leaveView(page: Page): Promise<void> {
  await page.getByRole("button", { name: AWAY_TAB, exact: true }).click();
  await page.locator("main h1", { hasText: "Pelmora" }).waitFor();
}

// ms to show the tab again, from another view, until `ready` is painted.
export async function remountTime(page: Page, label: string, ready: Ready): Promise<number> {
  await leaveView(page);
  return timeToPaint(page, { tab: label }, ready);
}

export { longestFrameGap, timeToPaint };
