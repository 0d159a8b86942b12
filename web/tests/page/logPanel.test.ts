import type { Download, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ScriptedBackEnd } from "./harness/backEnd";
import { usePages, type OpenOptions } from "./harness/browser";
import { grantClipboard, openTab, readClipboard, refuseClipboard, toastTitled, shownToasts } from "./harness/pageTools";
import { SAVED } from "./settingsFixtures";

const open = usePages();

const E1 = { timestamp: "2026-01-01T16:29:58.123456Z", level: "ERROR", message: "下载失败: HTTP 404" };
const W1 = { timestamp: "2026-01-01T16:29:57.000001Z", level: "WARN", message: "secret.key 权限过宽" };
const I1 = { timestamp: "2026-01-01T16:29:56.5Z", level: "INFO", message: "服务已启动 127.0.0.1:38080" };
const D1 = { timestamp: "2026-01-01T16:29:55Z", level: "DEBUG", message: "x".repeat(300) };
const ODD = { timestamp: "昨天", level: "TRACE", message: "无法读出时间的行" };
const ALL = [E1, W1, I1, D1, ODD];

const script = (more?: (b: ScriptedBackEnd) => void) => (b: ScriptedBackEnd) => {
  b.answer("get_settings", { value: SAVED });
  b.answer("check_lm_studio", { value: false });
  more?.(b);
};
const openLogs = (options: OpenOptions = {}) => openTab(open, "系统设置", "保存设置", options);
const panel = (page: Page) => page.locator("[data-log-panel]");
const count = (page: Page) => page.locator("[data-log-count]").innerText();
const level = (page: Page) => page.getByLabel("日志级别");
const button = (page: Page, name: string) => page.getByRole("region", { name: "日志查看" }).getByRole("button", { name });
const logCalls = (backEnd: ScriptedBackEnd) => backEnd.callsOf("get_logs");

async function readDownload(download: Download): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}

describe("log panel", () => {
  it("loads on opening, on a filter change while open and on 刷新; while closed a filter change only filters", async () => {
    const { page, backEnd, console } = await openLogs({
      script: script((b) => {
        b.answerOnce("get_logs", { value: ALL });
        b.answerOnce("get_logs", { value: [W1] });
        b.answerOnce("get_logs", { error: "读取失败" });
        b.answerOnce("get_logs", { hold: true });
      }),
    });
    expect(await count(page)).toBe("0 条");
    expect(await button(page, "复制").isDisabled()).toBe(true);
    expect(await button(page, "导出").isDisabled()).toBe(true);
    expect(logCalls(backEnd)).toEqual([]);

    await button(page, "展开").click();
    await expect.poll(() => count(page)).toBe("5 条");
    expect(logCalls(backEnd)).toEqual([{ limit: 100, level: null }]);
    const rows = await panel(page).locator("div.font-mono").allInnerTexts();
    expect(rows).toHaveLength(5);
    expect(rows[4]).toMatch(/^Invalid Date\s+TRACE\s+无法读出时间的行$/);
    expect(await page.locator("[data-log-panel] span", { hasText: /^ERROR$/ }).getAttribute("class")).toContain("text-danger-700");

    await level(page).selectOption("warn");
    await expect.poll(() => count(page)).toBe("1 条");
    // The held entries are filtered at once; the new load's call may still be on its way.
    await backEnd.until(() => logCalls(backEnd).length === 2);
    expect(logCalls(backEnd)[1]).toEqual({ limit: 100, level: "warn" });

    // Closed: the held WARN entry is filtered anew, nothing is fetched.
    await button(page, "收起").click();
    await level(page).selectOption("error");
    expect(await count(page)).toBe("0 条");
    expect(await button(page, "复制").isDisabled()).toBe(true);
    expect(await button(page, "导出").isDisabled()).toBe(true);
    await level(page).selectOption("all");
    expect(await count(page)).toBe("1 条");
    expect(logCalls(backEnd)).toHaveLength(2);

    // 刷新 works with the panel closed; a failed load keeps the entries.
    await button(page, "刷新").click();
    await expect.poll(() => console.join("\n")).toContain("加载日志失败: 读取失败");
    expect(logCalls(backEnd)[2]).toEqual({ limit: 100, level: null });
    expect(await count(page)).toBe("1 条");

    // Opening loads again; 刷新 is disabled meanwhile.
    await button(page, "展开").click();
    await panel(page).getByText("加载日志...").waitFor();
    expect(await button(page, "刷新").isDisabled()).toBe(true);
    backEnd.held[0].release([]);
    await panel(page).getByText("暂无日志记录").waitFor();
    expect(await count(page)).toBe("0 条");
    expect(logCalls(backEnd)).toHaveLength(4);
  });

  it("copies the shown entries once the clipboard took them, and says so when it refuses", async () => {
    const { page } = await openLogs({ script: script((b) => b.answer("get_logs", { value: ALL })) });
    await grantClipboard(page);
    await button(page, "展开").click();
    await expect.poll(() => count(page)).toBe("5 条");
    await level(page).selectOption("info");
    await expect.poll(() => count(page)).toBe("1 条");
    await button(page, "复制").click();
    expect(await toastTitled(page, "复制成功")).toEqual({ variant: "default", title: "复制成功", description: "日志已复制到剪贴板" });
    expect(await readClipboard(page)).toBe("2026-01-01T16:29:56.5Z [INFO] 服务已启动 127.0.0.1:38080");

    await refuseClipboard(page);
    await button(page, "复制").click();
    expect(await toastTitled(page, "复制失败")).toEqual({ variant: "error", title: "复制失败", description: "无法访问剪贴板" });
  });

  it("exports under the UTC date and confirms only when the host reports the file written", async () => {
    // 00:30 on 2 January in Shanghai is still 1 January in UTC. The machine's
    // locale writes 12-hour times; the page keeps to zh-CN's 24-hour clock.
    const now = Date.UTC(2026, 0, 1, 16, 30, 0);
    const { page, backEnd, emit } = await openLogs({
      timezoneId: "Asia/Shanghai",
      locale: "en-US",
      fixedTime: now,
      script: script((b) => b.answer("get_logs", { value: ALL })),
    });
    await button(page, "展开").click();
    await expect.poll(() => count(page)).toBe("5 条");
    const times = await panel(page).locator("div.font-mono > span:first-child").allInnerTexts();
    expect(times).toEqual(["00:29:58", "00:29:57", "00:29:56", "00:29:55", "Invalid Date"]);

    const started = page.waitForEvent("download");
    await button(page, "导出").click();
    const download = await started;
    expect(download.suggestedFilename()).toBe("pelmora-logs-2026-01-01.txt");
    const bytes = await readDownload(download);
    expect([...bytes.subarray(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes.toString("utf8")).toBe(
      [
        "=== Pelmora日志导出 ===",
        "导出时间: 2026/1/2 00:30:00",
        "筛选级别: 全部",
        "日志数量: 5",
        "",
        "2026-01-01T16:29:58.123456Z [ERROR] 下载失败: HTTP 404",
        "2026-01-01T16:29:57.000001Z [WARN] secret.key 权限过宽",
        "2026-01-01T16:29:56.5Z [INFO] 服务已启动 127.0.0.1:38080",
        `2026-01-01T16:29:55Z [DEBUG] ${"x".repeat(300)}`,
        "昨天 [TRACE] 无法读出时间的行",
      ].join("\n"),
    );

    // Nothing is confirmed until the host tells how the download ended; another download's outcome is not ours.
    await page.waitForTimeout(300);
    expect(await shownToasts(page)).toEqual([]);
    const outcome = { ok: true, path: "/home/lin/下载/pelmora-logs-2026-01-01 (1).txt", file_name: "pelmora-logs-2026-01-01 (1).txt", error: null };
    await emit("pelmora:download-finished", { ...outcome, url: "blob:elsewhere" }, "main");
    await page.waitForTimeout(200);
    expect(await shownToasts(page)).toEqual([]);
    await emit("pelmora:download-finished", { ...outcome, url: download.url() }, "main");
    expect(await toastTitled(page, "导出成功")).toEqual({ variant: "default", title: "导出成功", description: "日志文件已下载" });
    // The object URL is released once the outcome is in, and the outcome listener is gone.
    expect(await page.evaluate((url) => fetch(url).then(() => "read", () => "released"), download.url())).toBe("released");
    await backEnd.until(() => backEnd.targets("pelmora:download-finished").length === 0);

    // A failed write gives the error toast with the host's cause.
    await level(page).selectOption("error");
    await expect.poll(() => count(page)).toBe("1 条");
    const again = page.waitForEvent("download");
    await button(page, "导出").click();
    const second = await again;
    expect((await readDownload(second)).toString("utf8")).toContain("筛选级别: ERROR\n日志数量: 1\n\n");
    await emit(
      "pelmora:download-finished",
      { url: second.url(), ok: false, path: null, file_name: null, error: "无法写入 /home/lin/下载: 磁盘已满" },
      "main",
    );
    expect(await toastTitled(page, "导出失败")).toEqual({
      variant: "error",
      title: "导出失败",
      description: "无法写入 /home/lin/下载: 磁盘已满",
    });
  });

  it("opens the logs folder, and shows the back end's text when it cannot", async () => {
    const { page, backEnd } = await openLogs({
      script: script((b) => b.answerOnce("open_logs_dir", { value: null }).answerOnce("open_logs_dir", { error: "打开目录失败: xdg-open not found" })),
    });
    await button(page, "目录").click();
    await backEnd.until(() => backEnd.callsOf("open_logs_dir").length === 1);
    await button(page, "目录").click();
    expect(await toastTitled(page, "打开失败")).toEqual({ variant: "error", title: "打开失败", description: "打开目录失败: xdg-open not found" });
    expect(backEnd.callsOf("open_logs_dir")).toEqual([{}, {}]);
  });
});
