import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { usePages, type OpenOptions } from "./harness/browser";
import { barFill, openTab, shownToasts, storageWithExportFolder, toastTitled } from "./harness/pageTools";

const open = usePages();

const A = "https://v.zaliqo.com/AbC123/";
const B = "https://www.zaliqo.com/video/7301?from=share#top";
const C = "https://v.zaliqo.com/x%20y/";
const FOLDER = "/data/视频/";

const cards = (page: Page) => page.locator("[data-download]");
const nthCard = (page: Page, n: number) => cards(page).nth(n);
const field = (page: Page) => page.getByPlaceholder(/直接粘贴Zaliqo分享内容/);
const marks = (page: Page) => cards(page).locator("[data-mark]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-mark")));
const addButton = (page: Page) => page.getByRole("button", { name: "添加到下载列表" });
// The list's start button; the entries' own start buttons carry no text.
const startAll = (page: Page) => page.locator("button", { hasText: /^(开始下载|下载中\.\.\.)$/ });
const entries = (page: Page) =>
  cards(page).evaluateAll((nodes) =>
    nodes.map((n) => ({ id: n.getAttribute("data-download"), name: n.querySelector("p")?.textContent })),
  );

// Ids and fallback names of entries made at this page time.
const FIXED_MS = Date.UTC(2026, 0, 1) + 1000;

async function openDownloads(options: OpenOptions = {}) {
  return openTab(open, "视频下载", "视频下载", { storage: storageWithExportFolder(FOLDER), ...options });
}

async function add(page: Page, text: string, count: number) {
  const before = await cards(page).count();
  await field(page).fill(text);
  await addButton(page).click();
  await expect.poll(() => cards(page).count()).toBe(before + count);
}

describe("download page", () => {
  it("adds one entry per link with its file name and a path in the export folder", async () => {
    const { page } = await openDownloads({ fixedTime: FIXED_MS });
    expect(await page.getByText("添加视频链接开始下载").count()).toBe(1);
    expect(await addButton(page).isDisabled()).toBe(true);
    await field(page).fill(`复制打开Zaliqo ${A}\n${B} ${A} ${C}`);
    expect(await page.locator("[data-link-count]").innerText()).toBe("已输入 4 个链接");
    await addButton(page).click();
    expect(await toastTitled(page, "已添加下载任务")).toEqual({ variant: "default", title: "已添加下载任务", description: "添加了 4 个下载任务" });
    expect(await field(page).inputValue()).toBe("");
    const made = await entries(page);
    // The page clock stands still: all four ids and both fallback names share one millisecond.
    // Every name is a video file's, also the one taken from a link without a trailing "/".
    const ms = FIXED_MS;
    expect(made.map((e) => e.id)).toEqual([1, 2, 3, 4].map((n) => `download-${ms}-${n}`));
    expect(made.map((e) => e.name)).toEqual([`video-${ms}-1.mp4`, "7301.mp4", `video-${ms}-3.mp4`, `video-${ms}-4.mp4`]);
    expect(await page.getByRole("heading", { name: /下载列表/ }).innerText()).toBe("下载列表(0/4 完成)");
    expect(await page.locator("[data-tile]").allInnerTexts()).toEqual(["4\n总计", "0\n完成", "0\n失败"]);
    expect(await marks(page)).toEqual(["waiting", "waiting", "waiting", "waiting"]);
  });

  it("starts a batch with snake_case tasks and applies events and results", async () => {
    const opened = await openDownloads({ fixedTime: FIXED_MS, script: (b) => b.answer("download_videos_batch", { hold: true }) });
    const { page, backEnd, emit } = opened;
    await add(page, `${A} ${B} ${C}`, 3);
    const [a, b, c] = await entries(page);
    await startAll(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(backEnd.held[0].args).toEqual({
      tasks: [
        { id: a.id, url: A, output_path: `/data/视频/${a.name}`, filename: a.name },
        { id: b.id, url: B, output_path: "/data/视频/7301.mp4", filename: "7301.mp4" },
        { id: c.id, url: C, output_path: `/data/视频/${c.name}`, filename: c.name },
      ],
    });
    expect(await marks(page)).toEqual(["running", "running", "running"]);
    // Waiting their turn: no number yet, an empty bar.
    const bar = (n: number) => barFill(nthCard(page, n).getByRole("progressbar"));
    expect(await nthCard(page, 2).locator("[data-progress]").innerText()).toBe("等待中");
    expect(await bar(2)).toBe(0);
    expect(await startAll(page).innerText()).toBe("下载中...");
    for (const name of ["清空列表", "清空", "添加到下载列表"]) {
      expect(await page.getByRole("button", { name, exact: true }).isDisabled()).toBe(true);
    }
    expect(await field(page).isDisabled()).toBe(true);

    await emit("video-download-progress", { download_id: a.id, url: A, progress: 0.1, status: "downloading", error: null });
    await expect.poll(() => nthCard(page, 0).locator("[data-progress]").innerText()).toMatch(/^下载中\.\.\.\s+10\.0%$/);
    await expect.poll(() => bar(0)).toBe(10);
    expect(await nthCard(page, 1).locator("[data-progress]").innerText()).toBe("等待中");
    await emit("video-download-progress", { download_id: a.id, url: A, progress: 1, status: "completed", error: null });
    await emit("video-download-progress", { download_id: b.id, url: B, progress: 0.3, status: "queued", error: "old" });
    await emit("video-download-progress", { download_id: "download-1-999", url: B, progress: 0.5, status: "failed", error: "x" });
    await expect.poll(() => marks(page)).toEqual(["done", "running", "running"]);
    expect(await nthCard(page, 1).locator("[data-progress]").innerText()).toMatch(/30\.0%$/);
    await expect.poll(() => bar(1)).toBe(30);
    expect(await nthCard(page, 1).locator("[data-error]").innerText()).toBe("old");
    await emit("video-download-progress", { download_id: b.id, url: B, progress: 0.3, status: "downloading", error: null });
    await expect.poll(() => nthCard(page, 1).locator("[data-error]").count()).toBe(0);

    backEnd.held[0].release({
      total: 3,
      completed: 2,
      failed: 1,
      results: [
        { download_id: a.id, url: A, output_path: `/data/视频/${a.name}`, success: true, error: null },
        { download_id: b.id, url: B, output_path: null, success: false, error: "解析失败: 链接无效" },
        { download_id: c.id, url: C, output_path: `/data/视频/${c.name}`, success: true, error: null },
      ],
    });
    expect(await toastTitled(page, "下载完成")).toEqual({ variant: "default", title: "下载完成", description: "成功 2 个，失败 1 个" });
    expect(await marks(page)).toEqual(["done", "failed", "done"]);
    expect(await nthCard(page, 0).innerText()).toContain(`保存至：/data/视频/${a.name}`);
    expect(await nthCard(page, 1).locator("[data-error]").innerText()).toBe("解析失败: 链接无效");
    expect(await page.getByRole("heading", { name: /下载列表/ }).innerText()).toBe("下载列表(2/3 完成)");
    expect(await page.locator("[data-tile]").allInnerTexts()).toEqual(["3\n总计", "2\n完成", "1\n失败"]);
    expect(await startAll(page).isDisabled()).toBe(true);

    // Retry puts the failed link back at the end as a new waiting entry; nothing starts.
    await page.getByRole("button", { name: "重试失败 (1)" }).click();
    expect(await toastTitled(page, "已重新添加失败任务")).toEqual({
      variant: "default",
      title: "已重新添加失败任务",
      description: "重新添加了 1 个任务",
    });
    const after = await entries(page);
    expect(after.map((e) => e.id)).toEqual([a.id, c.id, expect.stringMatching(/^download-\d+-4$/)]);
    expect(await marks(page)).toEqual(["done", "done", "waiting"]);
    expect(backEnd.callsOf("download_videos_batch")).toHaveLength(1);

    // Clearing the list removes finished entries too and calls nothing.
    const calls = backEnd.calls.length;
    await page.getByRole("button", { name: "清空列表" }).click();
    expect(await cards(page).count()).toBe(0);
    expect(backEnd.calls.length).toBe(calls);
  });

  it("single downloads run side by side without toasts; the controls stay locked until the last ends", async () => {
    const opened = await openDownloads({ script: (b) => b.answer("download_video", { hold: true }) });
    const { page, backEnd } = opened;
    await add(page, `${B} ${A} ${C}`, 3);
    const [b, a] = await entries(page);
    await nthCard(page, 0).getByRole("button", { name: "开始下载" }).click();
    await nthCard(page, 1).getByRole("button", { name: "开始下载" }).click();
    await backEnd.until(() => backEnd.held.length === 2);
    expect(backEnd.callsOf("download_video")).toEqual([
      { downloadId: b.id, url: B, outputPath: "/data/视频/7301.mp4" },
      { downloadId: a.id, url: A, outputPath: `/data/视频/${a.name}` },
    ]);
    expect(await marks(page)).toEqual(["running", "running", "waiting"]);
    // A single download starts at once: it never reads as waiting.
    expect(await nthCard(page, 0).locator("[data-progress]").innerText()).toMatch(/^下载中\.\.\.\s+0\.0%$/);
    expect(await nthCard(page, 2).getByRole("button", { name: "开始下载" }).isDisabled()).toBe(false);

    backEnd.held[0].release();
    await expect.poll(() => marks(page)).toEqual(["done", "running", "waiting"]);
    // One download still runs: the batch controls stay disabled.
    expect(await startAll(page).innerText()).toBe("下载中...");
    expect(await field(page).isDisabled()).toBe(true);
    backEnd.held[1].fail("解析链接失败: 无法获取视频ID");
    await expect.poll(() => marks(page)).toEqual(["done", "failed", "waiting"]);
    expect(await nthCard(page, 1).locator("[data-error]").innerText()).toBe("解析链接失败: 无法获取视频ID");
    expect(await startAll(page).innerText()).toBe("开始下载");
    expect(await field(page).isDisabled()).toBe(false);
    expect((await shownToasts(page)).map((t) => t.title).filter((title) => title !== "已添加下载任务")).toEqual([]);

    // An entry removed while it downloads stays removed when its answer comes.
    await nthCard(page, 2).getByRole("button", { name: "开始下载" }).click();
    await backEnd.until(() => backEnd.held.length === 3);
    await nthCard(page, 2).hover();
    await nthCard(page, 2).getByRole("button", { name: "删除" }).click();
    backEnd.held[2].release();
    await page.waitForTimeout(150);
    expect(await cards(page).count()).toBe(2);
  });

  it("a failed batch call fails its entries with the text and an error toast", async () => {
    const opened = await openDownloads({ script: (b) => b.answer("download_videos_batch", { error: "invalid args `tasks`" }) });
    const { page } = opened;
    await add(page, `${A} ${B}`, 2);
    await startAll(page).click();
    expect(await toastTitled(page, "下载失败")).toEqual({ variant: "error", title: "下载失败", description: "invalid args `tasks`" });
    expect(await marks(page)).toEqual(["failed", "failed"]);
    expect(await cards(page).locator("[data-error]").allInnerTexts()).toEqual(["invalid args `tasks`", "invalid args `tasks`"]);
  });

  it("without a default export folder nothing is added", async () => {
    const { page } = await openTab(open, "视频下载", "视频下载");
    await field(page).fill(A);
    await addButton(page).click();
    expect(await toastTitled(page, "未设置导出路径")).toEqual({
      variant: "error",
      title: "未设置导出路径",
      description: "请在设置页配置默认导出路径",
    });
    expect(await cards(page).count()).toBe(0);
    expect(await field(page).inputValue()).toBe(A);
  });

  it("goes on across a tab switch: the answer and the toast arrive", async () => {
    const opened = await openDownloads({ script: (b) => b.answer("download_videos_batch", { hold: true }) });
    const { page, backEnd, emit } = opened;
    await add(page, A, 1);
    const [a] = await entries(page);
    await startAll(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("本地化视频分析工具").waitFor();
    await backEnd.until(() => backEnd.targets("video-download-progress").length === 0);
    await emit("video-download-progress", { download_id: a.id, url: A, progress: 0.3, status: "downloading", error: null });
    backEnd.held[0].release({ total: 1, completed: 1, failed: 0, results: [{ download_id: a.id, url: A, output_path: "x", success: true, error: null }] });
    expect(await toastTitled(page, "下载完成")).toMatchObject({ description: "成功 1 个，失败 0 个" });
    await page.getByRole("button", { name: "视频下载" }).click();
    await expect.poll(() => marks(page)).toEqual(["done"]);
  });
});
