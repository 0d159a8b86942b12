// Cancel and pause on a running batch: the task page and the work pages show what
// really happened. The scripted back end answers the cancelled batch's call with
// the rejection "任务已取消", as the back end does. A cancel is no failure: what
// finished keeps its end, the rest reads "已取消" in grey and runs again.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { usePages } from "./harness/browser";
import { openTab, shownToasts, storageWithExportFolder } from "./harness/pageTools";

const open = usePages();
const CANCELLED = "任务已取消";

const A = "https://v.zaliqo.com/AbC123/";
const B = "https://www.zaliqo.com/video/7301";
const C = "https://v.zaliqo.com/ZZ9/";

const batchTask = (status: string, progress: number) => ({
  id: "task_1",
  description: "批量下载: 3 个",
  task_type: "video_download",
  status,
  progress,
  created_at: "2025-01-05T06:03:07Z",
  started_at: null,
  completed_at: null,
  error: null,
  result: null,
});
const STATS = { pending: 0, running: 1, completed: 0, failed: 0, cancelled: 0, total: 1 };

const taskCard = (page: Page) => page.locator('[data-task-id="task_1"]');
const taskButtons = (page: Page) => taskCard(page).getByRole("button").evaluateAll((n) => n.map((b) => b.getAttribute("aria-label")));
const marksOf = (page: Page, selector: string) =>
  page.locator(selector).locator("[data-mark]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-mark")));
const errorsOf = (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((nodes) => nodes.map((n) => n.querySelector("[data-error]")?.textContent ?? null));
const cancelledLines = (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((nodes) => nodes.map((n) => n.querySelector("[data-cancelled]")?.textContent ?? null));
const showTab = (page: Page, label: string) => page.getByRole("button", { name: label, exact: true }).click();

describe("a running batch", () => {
  it("paused on the task page stays paused while its step under way still reports, until it is resumed", async () => {
    const { page, backEnd, emit } = await openTab(open, "任务队列", "任务队列", {
      script: (b) => {
        b.answer("list_pending_tasks", { value: [batchTask("running", 0.2)] });
        b.answer("list_task_history", { value: [] });
        b.answer("get_queue_stats", { value: STATS });
        // Each call changes what the queue lists next, as the back end's queue does.
        b.answer("pause_task", {
          reply: () => {
            b.answer("list_pending_tasks", { value: [batchTask("paused", 0.2)] });
            return null;
          },
        });
        b.answer("resume_task", {
          reply: () => {
            b.answer("list_pending_tasks", { value: [batchTask("running", 0.4)] });
            return null;
          },
        });
      },
    });
    await expect.poll(() => taskButtons(page)).toEqual(["暂停", "取消"]);

    await taskCard(page).getByRole("button", { name: "暂停" }).click();
    await expect.poll(() => taskCard(page).locator("[data-task-status]").innerText()).toBe("已暂停");
    // The download under way when the pause came finishes and reports.
    await emit("task-progress", { task_id: "task_1", progress: 0.4, status: "running" });
    await expect.poll(() => taskCard(page).innerText()).toMatch(/40%$/);
    expect(await taskCard(page).locator("[data-task-status]").innerText()).toBe("已暂停");
    expect(await taskButtons(page)).toEqual(["继续", "取消"]);

    await taskCard(page).getByRole("button", { name: "继续" }).click();
    await expect.poll(() => taskCard(page).locator("[data-task-status]").innerText()).toBe("处理中");
    await emit("task-progress", { task_id: "task_1", progress: 0.7, status: "running" });
    await expect.poll(() => taskCard(page).innerText()).toMatch(/70%$/);
    expect(await taskButtons(page)).toEqual(["暂停", "取消"]);
    expect(backEnd.callsOf("pause_task")).toEqual([{ taskId: "task_1" }]);
    expect(backEnd.callsOf("resume_task")).toEqual([{ taskId: "task_1" }]);
  });

  it("cancelled on the task page: downloads finished keep their end, the others are cancelled and download again", async () => {
    const { page, backEnd, emit } = await openTab(open, "视频下载", "视频下载", {
      storage: storageWithExportFolder("/data/视频/"),
      script: (b) => {
        b.answer("download_videos_batch", { hold: true });
        b.answer("list_pending_tasks", { value: [batchTask("running", 0.3)] });
        b.answer("list_task_history", { value: [] });
        b.answer("get_queue_stats", { value: STATS });
      },
    });
    await page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill(`${A} ${B} ${C}`);
    await page.getByRole("button", { name: "添加到下载列表" }).click();
    await page.locator("button", { hasText: /^开始下载$/ }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    const [a, b, c] = (backEnd.held[0].args.tasks as { id: string; url: string }[]).map((t) => t.id);
    await emit("video-download-progress", { download_id: a, url: A, progress: 1, status: "completed", error: null });
    await emit("video-download-progress", { download_id: b, url: B, progress: 0.3, status: "downloading", error: null });
    await expect.poll(() => marksOf(page, "[data-download]")).toEqual(["done", "running", "running"]);

    await showTab(page, "任务队列");
    await taskCard(page).getByRole("button", { name: "取消" }).click();
    await backEnd.until(() => backEnd.callsOf("cancel_task").length === 1);
    expect(backEnd.callsOf("cancel_task")).toEqual([{ taskId: "task_1" }]);
    // The download under way reports its end as the back end does: failed, with the cancel's text.
    await emit("video-download-progress", { download_id: b, url: B, progress: 0, status: "failed", error: CANCELLED });
    backEnd.held[0].fail(CANCELLED);

    await showTab(page, "视频下载");
    await expect.poll(() => marksOf(page, "[data-download]")).toEqual(["done", "cancelled", "cancelled"]);
    expect(await errorsOf(page, "[data-download]")).toEqual([null, null, null]);
    expect(await cancelledLines(page, "[data-download]")).toEqual([null, "已取消", "已取消"]);
    expect(await page.locator('[data-tile="失败"]').innerText()).toMatch(/^0/);
    expect(await page.locator("[data-download]").nth(1).getAttribute("class")).not.toMatch(/danger/);
    expect((await shownToasts(page)).map((t) => t.title)).not.toContain("下载失败");

    // "开始下载" takes the cancelled ones again, and only them.
    backEnd.answer("download_videos_batch", { hold: true });
    await page.locator("button", { hasText: /^开始下载$/ }).click();
    await backEnd.until(() => backEnd.held.length === 2);
    expect((backEnd.held[1].args.tasks as { id: string }[]).map((t) => t.id)).toEqual([b, c]);
    await expect.poll(() => marksOf(page, "[data-download]")).toEqual(["done", "running", "running"]);
  });

  it("cancelled while parsing links: links reported finished keep their end, the rest are cancelled", async () => {
    const { page, backEnd, emit } = await openTab(open, "Zaliqo链接", "Zaliqo链接文案提取", {
      script: (b) => b.answer("parse_zaliqo_links_batch", { hold: true }),
    });
    await page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill(`${A}\n${B}\n${C}`);
    await page.getByRole("button", { name: /^开始解析/ }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await emit("mcp:parse-progress", { current: 1, total: 3, success: 1, failed: 0, current_link: A, current_result: null });
    await emit("mcp:parse-progress", { current: 2, total: 3, success: 1, failed: 1, current_link: B, current_result: null });
    await expect.poll(() => page.getByText("2 / 3").count()).toBeGreaterThan(0);
    backEnd.held[0].fail(CANCELLED);

    await expect.poll(() => marksOf(page, "[data-link]")).toEqual(["done", "failed", "cancelled"]);
    expect(await errorsOf(page, "[data-link]")).toEqual([null, null, null]);
    expect(await cancelledLines(page, "[data-link]")).toEqual([null, null, "已取消"]);
    expect((await shownToasts(page)).map((t) => t.title)).not.toContain("解析失败");
    expect(backEnd.callsOf("extract_zaliqo_content")).toEqual([]);

    // Retrying the failed one takes the cancelled one along.
    backEnd.answer("parse_zaliqo_links_batch", { hold: true });
    await page.getByRole("button", { name: "重试失败 (1)" }).click();
    await backEnd.until(() => backEnd.held.length === 2);
    expect(backEnd.held[1].args.links).toEqual([B, C]);
  });

  it("cancelled while transcribing local videos: finished videos keep their text, the rest are cancelled and run again", async () => {
    const video = (n: number) => ({
      id: `video_${n}`,
      path: `/v/${n}.mp4`,
      name: `${n}.mp4`,
      duration_ms: 1000,
      duration_str: "00:01",
      size_bytes: 1,
      size_str: "1 B",
      width: 1,
      height: 1,
      thumbnail: null,
    });
    const { page, backEnd, emit } = await openTab(open, "本地视频", "本地视频", {
      script: (b) => {
        b.answer("transcribe_videos_batch", { hold: true });
        b.answerOnce("plugin:dialog|open", { value: ["/v/1.mp4", "/v/2.mp4", "/v/3.mp4", "/v/4.mp4"] });
        b.answer("get_videos_info", { reply: (args) => [video(Number(String((args.paths as string[])[0]).match(/\d/)![0]))] });
      },
    });
    await page.locator("[data-drop-zone]").click();
    await expect.poll(() => page.locator("[data-video] [data-status]").count()).toBe(4);
    await page.getByRole("button", { name: /^开始提取/ }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await emit("video-process-progress", { video_id: "video_1", stage: "completed", progress: 1, message: "转写完成", text: "第一段文案" });
    await emit("video-process-progress", { video_id: "video_2", stage: "failed", progress: 0, message: "音频提取失败: boom" });
    await emit("video-process-progress", { video_id: "video_3", stage: "transcribing", progress: 0.5, message: null });
    await expect.poll(() => page.locator('[data-video="video_3"] [data-status]').innerText()).toMatch(/50%/);
    // The video under way ends as the back end reports a cancelled one; video 4 never started.
    await emit("video-process-progress", { video_id: "video_3", stage: "failed", progress: 0, message: CANCELLED });
    backEnd.held[0].fail(CANCELLED);

    const pills = () => page.locator("[data-video] [data-status]").allInnerTexts();
    await expect.poll(pills).toEqual(["已完成", "处理失败", "已取消", "已取消"]);
    const failures = await page.locator("[data-video]").evaluateAll((nodes) =>
      nodes.map((n) => n.querySelector("[data-failure]")?.textContent ?? null),
    );
    expect(failures).toEqual([null, "音频提取失败: boom", null, null]);
    expect(await page.locator('[data-video="video_1"] [data-transcript-block]').innerText()).toContain("第一段文案");
    expect(await page.locator('[data-video="video_3"] [data-status]').getAttribute("class")).not.toMatch(/danger/);
    expect(await page.locator('[data-video="video_3"] [data-status]').getAttribute("class")).toMatch(/idle/);
    expect((await shownToasts(page)).filter((t) => t.variant === "error" || t.title === "处理完成")).toEqual([]);

    // "开始提取" counts the cancelled ones and runs only them.
    const start = page.getByRole("button", { name: /^开始提取/ });
    expect(await start.innerText()).toBe("开始提取 (2)");
    backEnd.answer("transcribe_videos_batch", { hold: true });
    await start.click();
    await backEnd.until(() => backEnd.held.length === 2);
    expect((backEnd.held[1].args.videos as { id: string }[]).map((v) => v.id)).toEqual(["video_3", "video_4"]);
    await expect.poll(pills).toEqual(["已完成", "处理失败", "等待中", "等待中"]);
  });
});
