import { useEffect, useState, type ReactNode } from "react";
import { useSubscription } from "../bridge/useSubscription";
import { Clock, ListTodo, RefreshCw, Trash2 } from "../components/icons";
import { Button } from "../components/ui/button";
import { WindowedList } from "../components/list/WindowedList";
import { Card } from "../components/ui/card";
import { cn } from "../lib/cn";
import { TaskCard } from "./taskHistory/TaskCard";
import type { QueueStats, TaskInfo } from "../bridge/wire";
import { useTaskStore } from "./taskHistory/taskStore";

type TaskView = "active" | "history";

const statCards: { key: keyof QueueStats; label: string; colour: string }[] = [
  { key: "pending", label: "等待中", colour: "text-caution-500" },
  { key: "running", label: "处理中", colour: "text-brand-500" },
  { key: "completed", label: "已完成", colour: "text-positive-500" },
  { key: "failed", label: "失败", colour: "text-danger-500" },
  { key: "total", label: "总计", colour: "text-foreground" },
];

const store = useTaskStore.getState;

// The three lists at once; the current task is not asked for here.
function fetchLists() {
  const { fetchTasks, fetchHistory, fetchStats } = store();
  void fetchTasks();
  void fetchHistory();
  void fetchStats();
}

function EmptyList({ icon: Icon, text }: { icon: typeof Clock; text: string }) {
  return (
    <Card className="flex flex-col items-center justify-center gap-3 py-12 text-muted-foreground">
      <Icon className="h-12 w-12 opacity-50" />
      <p className="text-sm">{text}</p>
    </Card>
  );
}

interface TaskListProps {
  name: string;
  tasks: TaskInfo[];
  clearLabel: string;
  onClear: () => void;
  empty: ReactNode;
  card: (task: TaskInfo) => ReactNode;
}

// The same handlers for every card, so that a card renders again only when its task changes.
const pause = (taskId: string) => void store().pauseTask(taskId);
const resume = (taskId: string) => void store().resumeTask(taskId);
const cancel = (taskId: string) => void store().cancelTask(taskId);
const activeCard = (task: TaskInfo) => <TaskCard task={task} onPause={pause} onResume={resume} onCancel={cancel} />;
const historyCard = (task: TaskInfo) => <TaskCard task={task} />;
const taskKey = (task: TaskInfo) => task.id;

// A list with its clear button above it, or the empty card. Only the cards near
// the visible part are rendered.
function TaskList({ name, tasks, clearLabel, onClear, empty, card }: TaskListProps) {
  if (tasks.length === 0) return empty;
  return (
    <div className="space-y-3">
      <div className="flex justify-end">
        <Button variant="outline" size="sm" onClick={onClear}>
          <Trash2 />
          {clearLabel}
        </Button>
      </div>
      <WindowedList name={name} items={tasks} itemKey={taskKey} estimateSize={86} gap={12} renderItem={card} />
    </div>
  );
}

export function TaskHistory() {
  const tasks = useTaskStore((state) => state.tasks);
  const history = useTaskStore((state) => state.history);
  const stats = useTaskStore((state) => state.stats);
  const [view, setView] = useState<TaskView>("active");

  useEffect(fetchLists, []);
  useSubscription((isMounted) => store().setupListeners(isMounted));

  const switchButton = (id: TaskView, label: string) => (
    <button
      type="button"
      aria-pressed={view === id}
      onClick={() => setView(id)}
      className={cn(
        "-mb-px border-b-2 px-1 pb-2 text-sm font-medium transition-colors",
        view === id ? "border-primary text-primary" : "border-transparent text-muted-foreground hover:text-foreground",
      )}
    >
      {label}
    </button>
  );

  return (
    <div className="space-y-6">
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-3">
          <div className="rounded-xl bg-primary/10 p-2.5">
            <ListTodo className="h-6 w-6 text-primary" />
          </div>
          <div>
            <h1 className="text-2xl font-bold">任务队列</h1>
            <p className="text-sm text-muted-foreground">管理和查看任务处理状态</p>
          </div>
        </div>
        <Button variant="outline" size="icon" aria-label="刷新" onClick={fetchLists}>
          <RefreshCw />
        </Button>
      </div>

      <div className="grid grid-cols-2 gap-4 md:grid-cols-5">
        {statCards.map(({ key, label, colour }) => (
          <Card key={key} data-stat={key} className="p-4">
            <p className={cn("text-2xl font-bold", colour)}>{stats[key]}</p>
            <p className="text-xs text-muted-foreground">{label}</p>
          </Card>
        ))}
      </div>

      <div className="flex gap-6 border-b">
        {switchButton("active", `进行中 (${tasks.length})`)}
        {switchButton("history", `历史记录 (${history.length})`)}
      </div>

      {view === "active" ? (
        <TaskList
          name="tasks"
          tasks={tasks}
          clearLabel="清空队列"
          onClear={() => void store().clearPending()}
          empty={<EmptyList icon={ListTodo} text="暂无进行中的任务" />}
          card={activeCard}
        />
      ) : (
        <TaskList
          name="history"
          tasks={history}
          clearLabel="清空历史"
          onClear={() => void store().clearHistory()}
          empty={<EmptyList icon={Clock} text="暂无历史记录" />}
          card={historyCard}
        />
      )}
    </div>
  );
}
