import { describe, expect, it } from "vitest";
import { NARROW, usePages, WIDE } from "./harness/browser";
import { timerSet } from "./harness/timers";

const open = usePages();
const dialog = '[role="dialog"]';
const stored = (page: import("playwright-core").Page) =>
  page.evaluate(() => localStorage.getItem("agreement_accepted"));

describe("terms-of-use gate", () => {
  it('asks nothing when storage holds exactly "true"', async () => {
    const { page, backEnd } = await open({ storage: { agreement_accepted: "true" } });
    await page.waitForTimeout(300);
    expect(backEnd.callsOf("check_agreement_accepted")).toEqual([]);
    expect(await page.locator(dialog).count()).toBe(0);
  });

  it.each([
    ["no key, the back end says true", {}, { value: true }, false, "true"],
    ['"TRUE" counts as no key', { agreement_accepted: "TRUE" }, { value: true }, false, "true"],
    ["no key, the back end says false", {}, { value: false }, true, null],
    ["no key, the check fails", {}, { error: "配置管理器未初始化" }, true, null],
  ])("%s", async (_, storage, answer, dialogShown, key) => {
    const { page, backEnd, console } = await open({
      storage,
      script: (b) => b.answer("check_agreement_accepted", answer),
    });
    await backEnd.until(() => backEnd.callsOf("check_agreement_accepted").length === 1);
    if (dialogShown) await page.locator(dialog).waitFor();
    else await expect.poll(() => stored(page)).toBe(key);
    expect(await page.locator(dialog).count()).toBe(dialogShown ? 1 : 0);
    expect(await stored(page)).toBe(key ?? (storage as Record<string, string>).agreement_accepted ?? null);
    expect(backEnd.callsOf("check_agreement_accepted")).toEqual([{}]);
    if ("error" in answer) expect(console.join("\n")).toContain("检查协议状态失败: 配置管理器未初始化");
  });

  it("shows the dialog 100 ms after a false answer, over a page the keyboard and pointer cannot reach", async () => {
    const { page, backEnd } = await open({
      clock: true,
      script: (b) => b.answer("check_agreement_accepted", { hold: true }),
    });
    await backEnd.until(() => backEnd.held.length === 1);
    backEnd.held[0].release(false);
    // The 100 ms count starts once the answer is in.
    await timerSet(page, 100);
    await page.clock.runFor(50);
    expect(await page.locator(dialog).count()).toBe(0);
    await page.clock.runFor(100);
    await page.locator(dialog).waitFor();

    // Tab only ever lands inside the dialog; the backdrop and Escape change nothing.
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press("Tab");
      const inside = await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
      expect(inside).toBe(true);
    }
    await page.keyboard.press("Escape");
    await page.mouse.click(100, 300); // the sidebar, under the backdrop
    await page.mouse.click(1180, 20); // the close button, under the backdrop
    await page.clock.runFor(1000);
    expect(await page.locator(dialog).count()).toBe(1);
    expect(backEnd.commands()).not.toContain("plugin:window|close");
    expect(await page.evaluate(() => document.querySelector('nav [aria-current="page"]')?.getAttribute("aria-label"))).toBe(
      "本地视频",
    );
  });

  it("accepting waits for the save, writes the key even when the save fails, and removes the dialog 300 ms later", async () => {
    const { page, backEnd, console } = await open({
      clock: true,
      script: (b) =>
        b.answer("check_agreement_accepted", { value: false }).answer("save_agreement_accepted", { hold: true }),
    });
    await backEnd.until(() => backEnd.callsOf("check_agreement_accepted").length === 1);
    await timerSet(page, 100);
    await page.clock.runFor(200);
    await page.getByRole("button", { name: "同意并继续" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(await stored(page)).toBeNull();
    backEnd.held[0].fail("保存失败: 磁盘已满");
    await page.waitForFunction(() => localStorage.getItem("agreement_accepted") === "true");
    await page.clock.runFor(250);
    expect(await page.locator(dialog).count()).toBe(1);
    await page.clock.runFor(100);
    await page.locator(dialog).waitFor({ state: "detached" });
    expect(console.join("\n")).toContain("保存协议状态失败: 保存失败: 磁盘已满");
    expect(backEnd.commands().filter((c) => !c.startsWith("plugin:"))).toEqual([
      "check_agreement_accepted",
      "save_agreement_accepted",
    ]);

    // The next start shows no dialog and asks nothing.
    await page.reload();
    await page.locator("nav").waitFor();
    await page.clock.runFor(500);
    expect(await page.locator(dialog).count()).toBe(0);
    expect(backEnd.callsOf("check_agreement_accepted")).toHaveLength(1);
  });

  it("refusing calls exit_app 300 ms later without writing, and closes the window when that fails", async () => {
    const { page, backEnd } = await open({
      clock: true,
      script: (b) => b.answer("check_agreement_accepted", { value: false }).answer("exit_app", { error: "no loop" }),
    });
    await page.evaluate(() => {
      window.close = () => {
        (window as unknown as { closeAsked: boolean }).closeAsked = true;
      };
    });
    await backEnd.until(() => backEnd.callsOf("check_agreement_accepted").length === 1);
    await timerSet(page, 100);
    await page.clock.runFor(200);
    await page.getByRole("button", { name: "拒绝" }).click();
    await page.clock.runFor(250);
    expect(backEnd.callsOf("exit_app")).toEqual([]);
    await page.clock.runFor(100);
    await backEnd.until(() => backEnd.callsOf("exit_app").length === 1);
    await page.waitForFunction(() => (window as unknown as { closeAsked?: boolean }).closeAsked === true);
    expect(await stored(page)).toBeNull();
  });

  it.each([WIDE, NARROW])("looks right at %j", async (viewport) => {
    const { page, shot } = await open({ viewport, script: (b) => b.answer("check_agreement_accepted", { value: false }) });
    await page.locator(dialog).waitFor();
    await page.waitForTimeout(700);
    await shot("agreement-dialog");
  });
});
