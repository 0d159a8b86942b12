// Long lists: only the entries near the visible part are drawn, each card renders
// again only when its own entry changes (counted through React's Profiler in a
// profiling build of the app), and events applied per frame end where applying
// them one by one would.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ScriptedBackEnd } from "./harness/backEnd";
import { usePages, type OpenOptions, type OpenPage } from "./harness/browser";
import { ACCEPTED, openTab, readsInTurn, storageWithExportFolder } from "./harness/pageTools";
import { PROFILED_DIST_DIR } from "./harness/paths";

const open = usePages(PROFILED_DIST_DIR);

const task = (i: number, status = "running") => ({
  id: `task_${i}`,
  description: `转写视频: 片段${i}.mp4`,
  task_type: "video_transcription",
  status,
  progress: 0.1,
  created_at: "2025-01-05T06:03:07Z",
  started_at: null,
  completed_at: null,
  error: null,
  result: null,
});
const STATS = { pending: 0, running: 0, completed: 0, failed: 0, cancelled: 0, total: 0 };

function taskQueue(count: number) {
  return (b: ScriptedBackEnd) => {
    b.answer("list_pending_tasks", { value: Array.from({ length: count }, (_, i) => task(i + 1)) });
    b.answer("list_task_history", { value: [] });
    b.answer("get_queue_stats", { value: STATS });
  };
}

const document = (i: number) => ({
  id: `doc_${i}`,
  name: `文档${i}.txt`,
  category: "通用",
  content: `第${i}篇文档的内容。`,
  created_at: "2025-01-05T06:03:07Z",
});

const scrollBox = (page: Page) => page.locator("main .overflow-auto");
const drawn = (page: Page, selector: string) => page.locator(selector).count();

// Scrolls the main panel to its end, as far as the list has grown meanwhile.
async function scrollToEnd(page: Page): Promise<void> {
  await expect
    .poll(() =>
      scrollBox(page).evaluate((box) => {
        box.scrollTo({ top: box.scrollHeight, behavior: "instant" });
        return box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
      }),
    )
    .toBe(true);
}

async function resetRenderCounts(page: Page): Promise<void> {
  // Two frames: whatever was under way has been committed.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.evaluate(() => {
    window.__renderCounts = {};
  });
}

const renderCounts = (page: Page) => page.evaluate(() => ({ ...window.__renderCounts }));

const openTasks = (count: number, options: OpenOptions = {}) =>
  openTab(open, "任务队列", "任务队列", { timezoneId: "Asia/Shanghai", script: taskQueue(count), ...options });

describe("windowed lists", () => {
  it("draw a few of 1,000 tasks, and the 1,000th can be scrolled to and cancelled", async () => {
    const { page, backEnd } = await openTasks(1000);
    await expect.poll(() => page.locator('[data-list="tasks"]').getAttribute("data-count")).toBe("1000");
    expect(await page.getByRole("button", { name: "进行中 (1000)" }).count()).toBe(1);
    expect(await drawn(page, "[data-task-id]")).toBeLessThan(40);
    await scrollToEnd(page);
    const last = page.locator('[data-task-id="task_1000"]');
    await last.waitFor();
    expect(await drawn(page, '[data-task-id="task_1"]')).toBe(0);
    await last.getByRole("button", { name: "取消" }).click();
    await backEnd.until(() => backEnd.callsOf("cancel_task").length === 1);
    expect(backEnd.callsOf("cancel_task")).toEqual([{ taskId: "task_1000" }]);
  });

  it("draw a few rows of 1,000 documents, and the 1,000th can be scrolled to and deleted", async () => {
    const { page, backEnd } = await openTab(open, "知识库", "知识库管理", {
      script: (b) => b.answer("list_documents", { value: Array.from({ length: 1000 }, (_, i) => document(i + 1)) }),
    });
    await expect.poll(() => page.locator("[data-grid]").getAttribute("data-count")).toBe("1000");
    expect(await drawn(page, "[data-document-id]")).toBeLessThan(60);
    await scrollToEnd(page);
    const last = page.locator('[data-document-id="doc_1000"]');
    await last.waitFor();
    await last.getByRole("button", { name: "删除文档" }).click();
    await backEnd.until(() => backEnd.callsOf("delete_document_from_kb").length === 1);
    expect(backEnd.callsOf("delete_document_from_kb")).toEqual([{ documentId: "doc_1000" }]);
    await expect.poll(() => page.locator("[data-grid]").getAttribute("data-count")).toBe("999");
    await expect.poll(() => drawn(page, '[data-document-id="doc_1000"]')).toBe(0);
  });

  it("draw a few of 1,000 downloads, and the 1,000th can be scrolled to and started", async () => {
    const { page, backEnd } = await openTab(open, "视频下载", "视频下载", {
      storage: storageWithExportFolder("/d"),
      script: (b) => b.answer("download_video", { hold: true }),
    });
    const links = Array.from({ length: 1000 }, (_, i) => `${i} 复制打开Zaliqo，看看 https://v.zaliqo.com/c${i + 1}/`).join("\n");
    await page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill(links);
    await page.getByRole("button", { name: "添加到下载列表" }).click();
    await expect.poll(() => page.locator('[data-list="downloads"]').getAttribute("data-count")).toBe("1000");
    expect(await drawn(page, "[data-download]")).toBeLessThan(40);
    await scrollToEnd(page);
    const last = page.locator("[data-download]").filter({ hasText: "https://v.zaliqo.com/c1000/" });
    await last.getByRole("button", { name: "开始下载" }).click();
    await backEnd.until(() => backEnd.callsOf("download_video").length === 1);
    expect(backEnd.callsOf("download_video")[0]).toMatchObject({ url: "https://v.zaliqo.com/c1000/" });
  });
});

describe("memoised cards", () => {
  it("an event renders again only the card of its entry, on the task, local-video and download pages", async () => {
    // Tasks: one event, one card.
    const tasks = await openTasks(20);
    await tasks.page.locator('[data-task-id="task_3"]').waitFor();
    await resetRenderCounts(tasks.page);
    await tasks.emit("task-progress", { task_id: "task_3", progress: 0.5, status: "running" });
    await expect.poll(() => tasks.page.locator('[data-task-id="task_3"]').innerText()).toContain("50%");
    expect(await renderCounts(tasks.page)).toEqual({ task_3: 1 });

    // Local videos under a batch: one progress event, one card.
    const videos = await localVideosUnderBatch(6);
    await resetRenderCounts(videos.page);
    await videos.emit("video-process-progress", { video_id: "video_4", stage: "transcribing", progress: 0.25 });
    await expect.poll(() => videos.page.locator('[data-video="video_4"] [data-status]').innerText()).toContain("25%");
    expect(await renderCounts(videos.page)).toEqual({ video_4: 1 });

    // Downloads: one progress event, one card.
    const downloads = await openTab(open, "视频下载", "视频下载", {
      storage: storageWithExportFolder("/d"),
      script: (b) => b.answer("download_videos_batch", { hold: true }),
    });
    const links = Array.from({ length: 6 }, (_, i) => `https://v.zaliqo.com/c${i + 1}/`).join("\n");
    await downloads.page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill(links);
    await downloads.page.getByRole("button", { name: "添加到下载列表" }).click();
    await downloads.page.locator("button", { hasText: /^开始下载$/ }).click();
    await downloads.backEnd.until(() => downloads.backEnd.held.length === 1);
    const ids = await downloads.page.locator("[data-download]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-download")!));
    await resetRenderCounts(downloads.page);
    await downloads.emit("video-download-progress", { download_id: ids[2], url: "", progress: 0.4, status: "downloading", error: null });
    await expect.poll(() => downloads.page.locator(`[data-download="${ids[2]}"]`).innerText()).toContain("40.0%");
    expect(await renderCounts(downloads.page)).toEqual({ [ids[2]]: 1 });
  });
});

describe("progress applied per frame", () => {
  it("a burst of task-progress events ends where the last event for each task says", async () => {
    const { page, backEnd } = await openTasks(6);
    await page.locator('[data-task-id="task_6"]').waitFor();
    const events = Array.from({ length: 240 }, (_, i) => ({
      task_id: `task_${(i % 6) + 1}`,
      progress: (i + 1) / 240,
      status: i >= 234 && i % 2 === 0 ? "paused" : "running",
    }));
    // Each in a task of its own, as the host delivers them.
    await page.evaluate(
      ([payloads, targets]) =>
        new Promise<void>((resolve) => {
          let next = 0;
          const step = () => {
            (window as unknown as { __PELMORA__: { deliver(e: string, p: unknown, t: unknown): void } }).__PELMORA__.deliver(
              "task-progress",
              payloads[next++],
              targets,
            );
            if (next === payloads.length) resolve();
            else setTimeout(step, 0);
          };
          step();
        }),
      [events, backEnd.targets("task-progress")] as const,
    );
    const expected = events.slice(-6).map((e) => `${e.task_id} ${e.status === "paused" ? "已暂停" : "处理中"} ${Math.round(e.progress * 100)}%`);
    await expect
      .poll(() =>
        page.locator("[data-task-id]").evaluateAll((nodes) =>
          nodes.map((n) => {
            const text = (n as HTMLElement).innerText;
            return `${n.getAttribute("data-task-id")} ${/已暂停|处理中/.exec(text)?.[0]} ${/\d+%/.exec(text)?.[0]}`;
          }),
        ),
      )
      .toEqual(expected.sort((a, b) => Number(/_(\d+)/.exec(a)![1]) - Number(/_(\d+)/.exec(b)![1])));
  });

  it("a batch answer that arrives right after a progress event stands", async () => {
    const { page, backEnd, emit } = await openTab(open, "视频下载", "视频下载", {
      storage: storageWithExportFolder("/d"),
      script: (b) => b.answer("download_videos_batch", { hold: true }),
    });
    await page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill("https://v.zaliqo.com/c1/");
    await page.getByRole("button", { name: "添加到下载列表" }).click();
    await page.locator("button", { hasText: /^开始下载$/ }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    const id = (await page.locator("[data-download]").getAttribute("data-download"))!;
    await emit("video-download-progress", { download_id: id, url: "", progress: 0.3, status: "downloading", error: null });
    backEnd.held[0].release({
      total: 1,
      completed: 1,
      failed: 0,
      results: [{ download_id: id, url: "", output_path: "/d/c1", success: true, error: null }],
    });
    await expect.poll(() => page.locator("[data-download] [data-mark]").getAttribute("data-mark")).toBe("done");
    await page.waitForTimeout(300);
    expect(await page.locator("[data-download] [data-mark]").getAttribute("data-mark")).toBe("done");
  });
});

// Six local videos with a batch under way (held by the back end).
async function localVideosUnderBatch(count: number): Promise<OpenPage> {
  const opened = await openTab(open, "本地视频", "本地视频", {
    storage: ACCEPTED,
    script: (b) => b.answer("transcribe_videos_batch", { hold: true }),
  });
  const { page, backEnd } = opened;
  const numbers = Array.from({ length: count }, (_, i) => i + 1);
  const infos = numbers.map((n) => ({
    id: `video_${n}`,
    path: `/v/片段${n}.mp4`,
    name: `片段${n}.mp4`,
    duration_ms: 1000,
    duration_str: "00:01",
    size_bytes: 1,
    size_str: "1 B",
    width: 1,
    height: 1,
    thumbnail: null,
  }));
  backEnd.answerOnce("plugin:dialog|open", { value: infos.map((i) => i.path) });
  backEnd.answer("get_videos_info", readsInTurn(infos, infos.map((i) => i.path)));
  await page.locator("[data-drop-zone]").click();
  await page.getByRole("button", { name: `开始提取 (${count})` }).click();
  await backEnd.until(() => backEnd.held.length === 1);
  await page.locator(`[data-video="video_${count}"] [data-status="processing"]`).waitFor();
  return opened;
}
