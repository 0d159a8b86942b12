import { invoke, listen, type UnlistenFn } from "../../bridge/invoke";
import type { QueueStats, TaskInfo, TaskProgress } from "../../bridge/wire";
import { flushingFirst, frameBatch } from "../../lib/frameBatch";
import { create } from "zustand";

export interface TaskState {
  tasks: TaskInfo[];
  history: TaskInfo[];
  currentTask: TaskInfo | null;
  stats: QueueStats;
  loading: boolean;
  // The last failure; kept for diagnosis, never shown.
  error: string | null;
  fetchTasks: () => Promise<void>;
  fetchHistory: () => Promise<void>;
  fetchStats: () => Promise<void>;
  fetchCurrentTask: () => Promise<void>;
  pauseTask: (taskId: string) => Promise<void>;
  resumeTask: (taskId: string) => Promise<void>;
  cancelTask: (taskId: string) => Promise<void>;
  clearHistory: () => Promise<void>;
  clearPending: () => Promise<void>;
  // Answers, once all three are in place, one function that ends them all.
  // Events are dropped while `active` says no (a view that has gone).
  setupListeners: (active?: () => boolean) => Promise<UnlistenFn>;
}

const NO_STATS: QueueStats = { pending: 0, running: 0, completed: 0, failed: 0, cancelled: 0, total: 0 };

// A progress event moves its task. Progress events always say "running"; a paused
// task may still report the step that was under way when it was paused, and stays
// paused until a fetch says otherwise (after a resume).
function afterProgress(task: TaskInfo, event: TaskProgress): TaskInfo {
  const status = task.status === "paused" && event.status === "running" ? task.status : event.status;
  return { ...task, progress: event.progress, status };
}

// Progress events as one change: each listed task, and the current task, takes
// its events in order; the others keep their objects.
export function withTaskProgress(
  state: Pick<TaskState, "tasks" | "currentTask">,
  events: readonly TaskProgress[],
): Pick<TaskState, "tasks" | "currentTask"> {
  const byTask = new Map<string, TaskProgress[]>();
  for (const event of events) {
    const mine = byTask.get(event.task_id);
    if (mine) mine.push(event);
    else byTask.set(event.task_id, [event]);
  }
  const moved = (task: TaskInfo) => byTask.get(task.id)?.reduce(afterProgress, task) ?? task;
  const current = state.currentTask && moved(state.currentTask);
  if (!state.tasks.some((task) => byTask.has(task.id)) && current === state.currentTask) return state;
  return { tasks: state.tasks.map(moved), currentTask: current };
}

export const useTaskStore = create<TaskState>()((applyNow, get) => {
  const progress = frameBatch<TaskProgress>((events) => applyNow((state) => withTaskProgress(state, events)));
  // Every other change first applies the progress still waiting for its frame.
  const set = flushingFirst(progress, applyNow);
  // True when the command answered; a failure only leaves its text in `error`.
  const attempt = async (call: () => Promise<unknown>): Promise<boolean> => {
    try {
      await call();
      return true;
    } catch (error) {
      set({ error: String(error) });
      return false;
    }
  };
  const fetchAll = async () => {
    const { fetchTasks, fetchHistory, fetchStats, fetchCurrentTask } = get();
    await fetchTasks();
    await fetchHistory();
    await fetchStats();
    await fetchCurrentTask();
  };

  return {
    tasks: [],
    history: [],
    currentTask: null,
    stats: NO_STATS,
    loading: false,
    error: null,

    fetchTasks: async () => {
      await attempt(async () => set({ tasks: (await invoke("list_pending_tasks")) ?? [] }));
    },
    fetchHistory: async () => {
      await attempt(async () => set({ history: (await invoke("list_task_history")) ?? [] }));
    },
    fetchStats: async () => {
      await attempt(async () => set({ stats: (await invoke("get_queue_stats")) ?? NO_STATS }));
    },
    fetchCurrentTask: async () => {
      await attempt(async () => set({ currentTask: await invoke("get_current_task") }));
    },

    pauseTask: async (taskId) => {
      if (!(await attempt(() => invoke("pause_task", { taskId })))) return;
      await get().fetchTasks();
      await get().fetchCurrentTask();
    },
    resumeTask: async (taskId) => {
      if (!(await attempt(() => invoke("resume_task", { taskId })))) return;
      await get().fetchTasks();
      await get().fetchCurrentTask();
    },
    cancelTask: async (taskId) => {
      if (!(await attempt(() => invoke("cancel_task", { taskId })))) return;
      await get().fetchTasks();
      await get().fetchHistory();
      await get().fetchStats();
    },
    clearHistory: async () => {
      if (!(await attempt(() => invoke("clear_task_history")))) return;
      set({ history: [] });
      await get().fetchStats();
    },
    clearPending: async () => {
      if (!(await attempt(() => invoke("clear_pending_tasks")))) return;
      set({ tasks: [] });
      await get().fetchStats();
    },

    setupListeners: async (active = () => true) => {
      const subscriptions = await Promise.allSettled([
        listen("task-progress", ({ payload }) => {
          if (active()) progress.push(payload);
        }),
        listen("task-completed", () => {
          if (active()) void fetchAll();
        }),
        listen("task-failed", () => {
          if (active()) void fetchAll();
        }),
      ]);
      const stops = subscriptions.flatMap((s) => (s.status === "fulfilled" ? [s.value] : []));
      const stopAll = async () => {
        await Promise.all(stops.map((stop) => stop()));
      };
      const failed = subscriptions.find((s) => s.status === "rejected");
      if (failed) {
        // None stays behind when one could not be made.
        await stopAll();
        throw failed.reason;
      }
      return stopAll;
    },
  };
});
