import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { usePages } from "./harness/browser";
import { FIXTURE_DIST_DIR } from "./harness/paths";

const open = usePages(FIXTURE_DIST_DIR);
const openFixture = (options: Parameters<typeof open>[0] = {}) => open({ waitForShell: false, ...options });

const box = async (page: Page, selector: string) => (await page.locator(selector).boundingBox())!;
const style = (page: Page, selector: string, property: string) =>
  page.locator(selector).evaluate((node, name) => getComputedStyle(node).getPropertyValue(name), property);
const raise = (page: Page, toast: object) =>
  page.evaluate((t) => (window as unknown as { toast: (t: object) => void }).toast(t), toast);
// The shown toasts' texts, top to bottom.
const shownToasts = (page: Page) =>
  page.locator("[role=region] li").evaluateAll((items) =>
    items
      .map((item) => ({ y: item.getBoundingClientRect().y, text: (item as HTMLElement).innerText }))
      .sort((a, b) => a.y - b.y)
      .map((item) => item.text),
  );

describe("components", () => {
  it("sizes buttons by their size and icons inside them at 14 px", async () => {
    const { page } = await openFixture();
    await page.locator("#button-default").waitFor();
    expect((await box(page, "#button-default")).height).toBe(32);
    expect((await box(page, "#button-sm")).height).toBe(28);
    expect((await box(page, "#button-lg")).height).toBe(40);
    expect(await box(page, "#button-icon")).toMatchObject({ width: 32, height: 32 });
    expect(await box(page, "#icon-in-button")).toMatchObject({ width: 14, height: 14 });
    expect(await style(page, "#button-default", "font-size")).toBe("13px");
  });

  it("draws icons with 1.5-unit strokes whatever width they were given", async () => {
    const { page } = await openFixture();
    expect(await page.locator("#icon-in-button").getAttribute("stroke-width")).toBe("2");
    expect(await style(page, "#icon-in-button", "stroke-width")).toBe("1.5px");
  });

  it("fills the progress track up to its value", async () => {
    const { page } = await openFixture();
    const track = await box(page, "#progress-45");
    const indicator = await page.locator("#progress-45 > div").evaluate((node) => {
      const r = node.getBoundingClientRect();
      return { left: r.left, right: r.right };
    });
    expect(indicator.right - track.x).toBeCloseTo(track.width * 0.45, 0);
    expect(await page.locator("#progress-45").getAttribute("role")).toBe("progressbar");
    const empty = await page.locator("#progress-none > div").evaluate((node) => node.getBoundingClientRect().right);
    expect(empty).toBeLessThanOrEqual((await box(page, "#progress-none")).x);
  });

  it("keeps the light look under a dark system scheme, with light grey default borders", async () => {
    const { page } = await openFixture({ colorScheme: "dark" });
    expect(await page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches)).toBe(true);
    expect(await style(page, ":root", "color-scheme")).toBe("light");
    expect(await style(page, "#card", "background-color")).toBe("rgb(255, 255, 255)");
    expect(await style(page, "#input", "background-color")).toBe("rgb(255, 255, 255)");
    expect(await style(page, "#plain-border", "border-top-width")).toBe("1px");
    expect(await style(page, "#plain-border", "border-top-color")).toBe("rgb(228, 228, 231)");
    expect(await style(page, "#muted", "color")).toBe("rgb(113, 113, 122)");
    expect(await style(page, "#textarea", "min-height")).toBe("160px");
    expect(await style(page, "#textarea", "font-size")).toBe("13px");
  });
});

describe("toasts", () => {
  it("keeps five, the newest on top; a sixth drops the oldest at once", async () => {
    const { page } = await openFixture({ clock: true });
    for (const n of [1, 2, 3, 4, 5, 6]) await raise(page, { title: `第${n}条`, description: "说明" });
    await expect.poll(() => shownToasts(page)).toHaveLength(5);
    expect((await shownToasts(page)).map((t) => t.split("\n")[0])).toEqual(["第6条", "第5条", "第4条", "第3条", "第2条"]);
    expect(await page.getByRole("region", { name: "Notifications (F8)" }).count()).toBe(1);
  });

  it("closes by itself after 5 s unless the pointer rests on it, and shows a titled description at 12 px", async () => {
    const { page } = await openFixture({ clock: true });
    await raise(page, { title: "导出成功", description: "已保存" });
    await raise(page, { description: "只有说明", variant: "error" });
    await expect.poll(() => shownToasts(page)).toHaveLength(2);
    expect(await page.getByText("已保存").evaluate((n) => getComputedStyle(n).fontSize)).toBe("12px");
    expect(await page.getByText("只有说明").evaluate((n) => getComputedStyle(n).fontSize)).toBe("14px");

    await page.clock.runFor(4000);
    await page.getByText("导出成功").hover();
    await page.clock.runFor(3000);
    expect(await shownToasts(page)).toHaveLength(2);
    await page.mouse.move(5, 5);
    await page.clock.runFor(1100);
    await expect.poll(() => shownToasts(page)).toHaveLength(0);
  });

  it("F8 moves focus into the region; a rightward swipe of 50 px closes a toast", async () => {
    const { page } = await openFixture({ clock: true });
    await raise(page, { title: "可滑走" });
    await expect.poll(() => shownToasts(page)).toHaveLength(1);
    await page.keyboard.press("F8");
    expect(await page.evaluate(() => !!document.activeElement?.closest("[role=region]"))).toBe(true);

    const toast = await box(page, "[role=region] li");
    const y = toast.y + toast.height / 2;
    await page.mouse.move(toast.x + 20, y);
    await page.mouse.down();
    await page.mouse.move(toast.x + 45, y, { steps: 5 });
    await page.mouse.up();
    await page.clock.runFor(100);
    expect(await shownToasts(page)).toHaveLength(1);
    // The short swipe slides the toast back; the next one starts once it is in place again.
    await expect.poll(async () => (await box(page, "[role=region] li")).x).toBe(toast.x);
    await page.mouse.move(toast.x + 20, y);
    await page.mouse.down();
    await page.mouse.move(toast.x + 90, y, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => shownToasts(page)).toHaveLength(0);
  });
});

describe("subscriptions", () => {
  it("quick mounts and unmounts (strict mode mounting twice) leave no subscription behind", async () => {
    const { page, backEnd, emit } = await openFixture({
      script: (b) => b.answer("plugin:event|listen", { hold: true }),
    });
    const setMounted = (on: boolean) =>
      page.evaluate((value) => (window as unknown as { setSubscriberMounted(v: boolean): void }).setSubscriberMounted(value), on);
    for (let i = 0; i < 3; i++) {
      await setMounted(true);
      await setMounted(false);
    }
    await setMounted(true);
    await page.locator("#subscriber").waitFor();
    await backEnd.until(() => backEnd.held.length >= 4);
    // Every answer comes after the last mount. Listens still queued in the browser behind the held
    // ones reach the back end later: each is answered as it arrives.
    const answerHeld = () => backEnd.held.splice(0).forEach((h) => h.release());
    const listens = () => backEnd.callsOf("plugin:event|listen").length;
    await backEnd.until(() => {
      answerHeld();
      return backEnd.callsOf("plugin:event|unlisten").length === listens() - 1 && backEnd.held.length === 0;
    });
    expect(backEnd.subscriptions.size).toBe(1);

    await emit("fixture-event", "one");
    expect(await page.evaluate(() => (window as unknown as { seen: unknown[] }).seen)).toEqual(["one"]);
    await setMounted(false);
    await backEnd.until(() => backEnd.subscriptions.size === 0);
  });
});
