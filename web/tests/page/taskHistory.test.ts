import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ScriptedBackEnd } from "./harness/backEnd";
import { NARROW, usePages, WIDE, type OpenOptions } from "./harness/browser";
import { openTab } from "./harness/pageTools";

const open = usePages();

const task = (id: string, task_type: string, status: string, progress: number, more: object = {}) => ({
  id,
  description: `任务 ${id}`,
  task_type,
  status,
  progress,
  created_at: "2025-01-05T06:03:07Z",
  started_at: null,
  completed_at: null,
  error: null,
  result: null,
  ...more,
});

const RUNNING = task("task_1", "link_parsing", "running", 0.456, { description: "解析链接: 3 个" });
const PAUSED = task("task_2", "ai_analysis", "paused", 0.2, { description: "AI 分析", created_at: "2025-01-04T16:03:00Z" });
const PENDING = task("task_3", "video_transcription", "pending", 0, { description: "转写视频: 开箱.mp4" });
const ODD = task("task_4", "something_else", "queued", 0.5);
const DONE = task("task_5", "video_download", "completed", 1, { description: "下载视频: a.mp4" });
const FAILED = task("task_6", "video_transcription", "failed", 0.3, { error: "语音识别失败: 服务未启动", created_at: null });
const CANCELLED = task("task_7", "video_download", "cancelled", 0.1);
const STATS = { pending: 1, running: 2, completed: 1, failed: 1, cancelled: 1, total: 7 };

function queue(pending: object[], history: object[], stats: object = STATS, more?: (b: ScriptedBackEnd) => void) {
  return (b: ScriptedBackEnd) => {
    b.answer("list_pending_tasks", { value: pending });
    b.answer("list_task_history", { value: history });
    b.answer("get_queue_stats", { value: stats });
    more?.(b);
  };
}

// A machine locale with a 12-hour clock: the page still writes zh-CN's 24-hour times.
const openTasks = (options: OpenOptions = {}) =>
  openTab(open, "任务队列", "任务队列", { timezoneId: "Asia/Shanghai", locale: "en-US", ...options });
const cards = (page: Page) => page.locator("[data-task-id]");
const card = (page: Page, id: string) => page.locator(`[data-task-id="${id}"]`);
const buttonsOf = (page: Page, id: string) => card(page, id).getByRole("button").evaluateAll((n) => n.map((b) => b.getAttribute("aria-label")));
const queueCommands = (backEnd: ScriptedBackEnd) => backEnd.commands().filter((c) => !c.startsWith("plugin:"));
const statTexts = (page: Page) => page.locator("[data-stat]").allInnerTexts();
const switchTexts = (page: Page) => page.getByRole("button", { name: /^(进行中|历史记录) \(/ }).allInnerTexts();

describe("task page", () => {
  it("fetches three lists at mount and draws stats, cards, buttons by status and progress", async () => {
    const { page, backEnd } = await openTasks({ script: queue([RUNNING, PAUSED, PENDING, ODD], [DONE, FAILED, CANCELLED]) });
    await expect.poll(() => cards(page).count()).toBe(4);
    expect(queueCommands(backEnd).sort()).toEqual(["get_queue_stats", "list_pending_tasks", "list_task_history"]);
    expect(
      backEnd
        .callsOf("plugin:event|listen")
        .map((a) => a.event)
        .filter((e) => String(e).startsWith("task-"))
        .sort(),
    ).toEqual(["task-completed", "task-failed", "task-progress"]);
    expect((await statTexts(page)).map((t) => t.replace(/\s+/g, " "))).toEqual([
      "1 等待中",
      "2 处理中",
      "1 已完成",
      "1 失败",
      "7 总计",
    ]);
    expect(await switchTexts(page)).toEqual(["进行中 (4)", "历史记录 (3)"]);

    expect(await buttonsOf(page, "task_1")).toEqual(["暂停", "取消"]);
    expect(await buttonsOf(page, "task_2")).toEqual(["继续", "取消"]);
    expect(await buttonsOf(page, "task_3")).toEqual(["取消"]);
    expect(await buttonsOf(page, "task_4")).toEqual([]);
    expect(await card(page, "task_1").innerText()).toMatch(/^解析链接: 3 个\s+处理中\s+•\s+01\/05 14:03\s+46%$/);
    expect(await card(page, "task_1").getByRole("progressbar").getAttribute("aria-valuenow")).toBe("45.6");
    expect(await card(page, "task_2").innerText()).toMatch(/已暂停\s+•\s+01\/05 00:03\s+20%$/);
    expect(await card(page, "task_3").getByRole("progressbar").count()).toBe(0);
    // A status outside the table shows no label; an unknown type gets the list icon.
    expect(await card(page, "task_4").locator("[data-task-status]").count()).toBe(0);
    expect(await card(page, "task_4").locator("svg").first().getAttribute("class")).toContain("lucide-list-todo");

    await page.getByRole("button", { name: "历史记录 (3)" }).click();
    await expect.poll(() => cards(page).count()).toBe(3);
    for (const id of ["task_5", "task_6", "task_7"]) expect(await buttonsOf(page, id)).toEqual([]);
    expect(await card(page, "task_6").innerText()).toMatch(/^任务 task_6\s+失败\s+•\s+-\s+语音识别失败: 服务未启动$/);
    expect(await card(page, "task_7").innerText()).toContain("已取消");
    expect(await page.getByRole("progressbar").count()).toBe(0);
    expect(await page.getByRole("button", { name: "清空历史" }).isVisible()).toBe(true);
  });

  it("applies progress to known tasks only, refetches four lists in order on completion and failure, and unlistens on leaving", async () => {
    const { page, backEnd, emit } = await openTasks({ script: queue([RUNNING, PAUSED], [DONE]) });
    await expect.poll(() => cards(page).count()).toBe(2);
    const before = backEnd.calls.length;

    await emit("task-progress", { task_id: "task_99", progress: 0.9, status: "running" });
    // A paused task's step under way still reports: it moves, and stays paused.
    await emit("task-progress", { task_id: "task_2", progress: 0.5, status: "running" });
    await expect.poll(() => card(page, "task_2").innerText()).toMatch(/已暂停\s+•\s+01\/05 00:03\s+50%$/);
    expect(await buttonsOf(page, "task_2")).toEqual(["继续", "取消"]);
    await emit("task-progress", { task_id: "task_1", progress: 0.6, status: "running" });
    await expect.poll(() => card(page, "task_1").innerText()).toMatch(/处理中\s+•\s+01\/05 14:03\s+60%$/);
    expect(backEnd.calls.length).toBe(before);

    // One fetch after the other: the second waits for the first answer.
    backEnd.answerOnce("list_pending_tasks", { hold: true });
    await emit("task-completed", { task_id: "task_1", result: null });
    await backEnd.until(() => backEnd.held.length === 1);
    await page.waitForTimeout(200);
    expect(queueCommands(backEnd).slice(3)).toEqual(["list_pending_tasks"]);
    backEnd.held[0].release([PAUSED]);
    await backEnd.until(() => backEnd.callsOf("get_current_task").length === 1);
    await emit("task-failed", { task_id: "task_2", error: "x" });
    await backEnd.until(() => backEnd.callsOf("get_current_task").length === 2);
    expect(queueCommands(backEnd).slice(3)).toEqual([
      "list_pending_tasks",
      "list_task_history",
      "get_queue_stats",
      "get_current_task",
      "list_pending_tasks",
      "list_task_history",
      "get_queue_stats",
      "get_current_task",
    ]);

    await page.getByRole("button", { name: "知识库" }).click();
    // Other views' subscriptions end on their own tab switches: count the task events only.
    const taskUnlistens = () =>
      backEnd
        .callsOf("plugin:event|unlisten")
        .map((a) => String(a.event))
        .filter((event) => event.startsWith("task-"));
    await backEnd.until(() => taskUnlistens().length === 3);
    expect(taskUnlistens().sort()).toEqual([
      "task-completed",
      "task-failed",
      "task-progress",
    ]);
  });

  it("pauses, resumes and cancels with their follow-up fetches; a refused call changes nothing", async () => {
    const { page, backEnd } = await openTasks({
      script: queue([RUNNING, PAUSED, PENDING], [DONE], STATS, (b) => {
        b.answerOnce("pause_task", { error: "任务不存在: task_1" });
        b.answer("get_current_task", { value: RUNNING });
      }),
    });
    await expect.poll(() => cards(page).count()).toBe(3);
    const mark = () => backEnd.calls.length;
    const since = (at: number) => backEnd.calls.slice(at).filter((c) => !c.command.startsWith("plugin:")).map((c) => [c.command, c.args]);

    let at = mark();
    await card(page, "task_1").getByRole("button", { name: "暂停" }).click();
    await backEnd.until(() => backEnd.callsOf("pause_task").length === 1);
    await page.waitForTimeout(300);
    expect(since(at)).toEqual([["pause_task", { taskId: "task_1" }]]);

    at = mark();
    await card(page, "task_1").getByRole("button", { name: "暂停" }).click();
    await backEnd.until(() => backEnd.callsOf("get_current_task").length === 1);
    expect(since(at)).toEqual([
      ["pause_task", { taskId: "task_1" }],
      ["list_pending_tasks", {}],
      ["get_current_task", {}],
    ]);

    at = mark();
    await card(page, "task_2").getByRole("button", { name: "继续" }).click();
    await backEnd.until(() => backEnd.callsOf("get_current_task").length === 2);
    expect(since(at)).toEqual([
      ["resume_task", { taskId: "task_2" }],
      ["list_pending_tasks", {}],
      ["get_current_task", {}],
    ]);

    at = mark();
    await card(page, "task_3").getByRole("button", { name: "取消" }).click();
    await backEnd.until(() => backEnd.callsOf("get_queue_stats").length === 2);
    expect(since(at)).toEqual([
      ["cancel_task", { taskId: "task_3" }],
      ["list_pending_tasks", {}],
      ["list_task_history", {}],
      ["get_queue_stats", {}],
    ]);
  });

  it('"清空队列" empties the list at once; the current task returns with the next fetch, which refresh makes', async () => {
    const { page, backEnd } = await openTasks({
      script: queue([RUNNING, PENDING], [DONE], STATS, (b) => b.answer("clear_pending_tasks", { hold: true })),
    });
    await expect.poll(() => cards(page).count()).toBe(2);
    await page.getByRole("button", { name: "清空队列" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(await cards(page).count()).toBe(2);
    backEnd.answer("get_queue_stats", { value: { ...STATS, pending: 0 } });
    backEnd.held[0].release(null);
    await page.getByText("暂无进行中的任务").waitFor();
    expect(await switchTexts(page)).toEqual(["进行中 (0)", "历史记录 (1)"]);
    await expect.poll(() => page.locator('[data-stat="pending"]').innerText()).toMatch(/^0/);

    const at = backEnd.calls.length;
    backEnd.answer("list_pending_tasks", { value: [RUNNING] });
    await page.getByRole("button", { name: "刷新" }).click();
    await expect.poll(() => cards(page).count()).toBe(1);
    await backEnd.until(() => backEnd.calls.length - at >= 3);
    expect(backEnd.calls.slice(at).map((c) => c.command).sort()).toEqual(["get_queue_stats", "list_pending_tasks", "list_task_history"]);

    await page.getByRole("button", { name: "历史记录 (1)" }).click();
    await page.getByRole("button", { name: "清空历史" }).click();
    await page.getByText("暂无历史记录").waitFor();
    expect(backEnd.commands().slice(-2)).toEqual(["clear_task_history", "get_queue_stats"]);
  });
});

describe("task page looks", () => {
  it.each([WIDE, NARROW])("at %j", async (viewport) => {
    const { page, shot, console } = await openTasks({
      viewport,
      script: queue([RUNNING, PAUSED, PENDING], [DONE, FAILED, CANCELLED]),
    });
    await expect.poll(() => cards(page).count()).toBe(3);
    await page.waitForTimeout(600);
    await shot("tasks-active");
    await page.getByRole("button", { name: "历史记录 (3)" }).click();
    await expect.poll(() => cards(page).count()).toBe(3);
    await page.waitForTimeout(600);
    await shot("tasks-history");
    expect(console.filter((line) => line.startsWith("pageerror") || line.startsWith("error"))).toEqual([]);
  });
});
