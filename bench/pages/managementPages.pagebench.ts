// The task page and the knowledge base with 1,000 items against the same pages empty.
import { afterAll, it } from "vitest";
import { usePages } from "../../web/tests/page/harness/browser";
import { comparePage, table, type Measure, type Sample } from "./support/report";
import { longestFrameGap, openView, remountTime, timeToPaint } from "./support/session";

const open = usePages();
const measures: Measure[] = [];
afterAll(() => console.log(table("Management pages", measures)));

const ITEMS = 1000;
// One task in ten runs; the task-progress burst moves those, ten events each, up to 100 %.
const RUNNING_EVERY = 10;
const TASK_TYPES = ["video_transcription", "link_parsing", "video_download"];
const CATEGORIES = ["通用", "脚本", "选题", "复盘", "素材"];

const task = (i: number) => ({
  id: `task-${i}`,
  description: `转写视频: 片段${i}.mp4`,
  task_type: TASK_TYPES[i % TASK_TYPES.length],
  status: i % RUNNING_EVERY === 0 ? "running" : "pending",
  progress: 0,
  created_at: "2025-01-05T06:03:07Z",
  started_at: null,
  completed_at: null,
  error: null,
  result: null,
});
const running = ITEMS / RUNNING_EVERY;
const progressEvents = Array.from({ length: ITEMS }, (_, j) => ({
  task_id: `task-${(j % running) * RUNNING_EVERY}`,
  progress: (Math.floor(j / running) + 1) / (ITEMS / running),
  status: "running",
}));

const document = (i: number) => ({
  id: `doc-${i}`,
  name: `文档${i}.txt`,
  category: CATEGORIES[i % CATEGORIES.length],
  content: `第${i}篇文档。${"选题思路、脚本结构与复盘要点，".repeat(20)}`,
  created_at: "2025-01-05T06:03:07Z",
});

it(`task page: ${ITEMS} tasks, ${ITEMS} task-progress events`, async () => {
  const tab = "任务队列";
  // The first visit fetches the view with an empty queue; the timed one fetches `count` tasks.
  const sample = async (count: number): Promise<Sample> => {
    const opened = await openView(open, tab, tab, {
      script: (b) =>
        b
          .answer("list_pending_tasks", { value: [] })
          .answer("list_task_history", { value: [] })
          .answer("get_queue_stats", { value: { pending: 0, running: 0, completed: 0, failed: 0, cancelled: 0, total: 0 } }),
    });
    const { page, backEnd } = opened;
    const tasks = Array.from({ length: count }, (_, i) => task(i));
    backEnd.answer("list_pending_tasks", { value: tasks });
    const render = await remountTime(
      page,
      tab,
      count > 0 ? { list: ["tasks", count], answered: "list_pending_tasks" } : { answered: "list_pending_tasks" },
    );
    const targets = backEnd.targets("task-progress");
    const apply = await timeToPaint(
      page,
      { burst: { event: "task-progress", payloads: progressEvents, targets } },
      // Cards are drawn near the visible part only; a frame applies every waiting event at once.
      count > 0 ? { every: ["[data-task-id]:has([data-task-status] .animate-spin)", "100%"] } : {},
    );
    return { render, apply, gap: await longestFrameGap(page) };
  };
  measures.push(
    ...(await comparePage(
      { page: "tasks", full: `${ITEMS} tasks, ${running} running`, apply: `${ITEMS} task-progress events` },
      () => sample(0),
      () => sample(ITEMS),
    )),
  );
});

it(`knowledge-base page: ${ITEMS} documents`, async () => {
  const tab = "知识库";
  const sample = async (count: number): Promise<Sample> => {
    const opened = await openView(open, tab, "知识库管理", { script: (b) => b.answer("list_documents", { value: [] }) });
    const { page, backEnd } = opened;
    backEnd.answer("list_documents", { value: Array.from({ length: count }, (_, i) => document(i)) });
    const render = await remountTime(page, tab, {
      ...(count > 0 ? { list: ["documents", Math.ceil(count / 3)] as [string, number] } : {}),
      absent: "[data-placeholder]",
      answered: "list_documents",
    });
    return { render, gap: await longestFrameGap(page) };
  };
  measures.push(...(await comparePage({ page: "knowledge base", full: `${ITEMS} documents` }, () => sample(0), () => sample(ITEMS))));
});
