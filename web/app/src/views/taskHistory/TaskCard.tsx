import { Pause } from "lucide-react";
import { memo } from "react";
import { Play, X } from "../../components/icons";
import { RenderCount } from "../../components/list/RenderCount";
import { Button } from "../../components/ui/button";
import { Card } from "../../components/ui/card";
import { Progress } from "../../components/ui/progress";
import { cn } from "../../lib/cn";
import { isUnfinished, showsProgress, statusLook, taskTypeIcon } from "./taskDisplay";
import type { TaskInfo } from "../../bridge/wire";
import { progressPercent, taskTimeText } from "./taskText";

// Handlers take the task's id, so one function serves every card and a card
// renders again only when its own task changes.
interface TaskCardProps {
  task: TaskInfo;
  onPause?: (taskId: string) => void;
  onResume?: (taskId: string) => void;
  onCancel?: (taskId: string) => void;
}

export const TaskCard = memo(function TaskCard({ task, onPause, onResume, onCancel }: TaskCardProps) {
  const TypeIcon = taskTypeIcon(task.task_type);
  const look = statusLook(task.status);
  return (
    <RenderCount id={task.id}>
      <Card data-task-id={task.id} className="p-4">
        <div className="flex items-start gap-3">
          <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-muted">
            <TypeIcon className="h-4 w-4" />
          </div>
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-medium">{task.description}</p>
            <div className="mt-1 flex items-center gap-2 text-xs text-muted-foreground">
              {look && (
                <span data-task-status="" className={cn("flex items-center gap-1", look.colour)}>
                  <look.icon className="h-4 w-4" />
                  {look.label}
                </span>
              )}
              <span>•</span>
              <span>{taskTimeText(task.created_at)}</span>
            </div>
            {task.error && <p className="mt-1 truncate text-xs text-danger-500">{task.error}</p>}
          </div>
          {isUnfinished(task.status) && (
            <div className="flex shrink-0 items-center gap-1">
              {task.status === "running" && onPause && (
                <Button variant="ghost" size="icon" aria-label="暂停" onClick={() => onPause(task.id)}>
                  <Pause />
                </Button>
              )}
              {task.status === "paused" && onResume && (
                <Button variant="ghost" size="icon" aria-label="继续" onClick={() => onResume(task.id)}>
                  <Play />
                </Button>
              )}
              {onCancel && (
                <Button variant="ghost" size="icon" aria-label="取消" onClick={() => onCancel(task.id)}>
                  <X />
                </Button>
              )}
            </div>
          )}
        </div>
        {showsProgress(task.status) && (
          <div className="mt-3">
            <Progress value={task.progress * 100} className="h-2" />
            <p className="mt-1 text-right text-xs text-muted-foreground">{progressPercent(task.progress)}%</p>
          </div>
        )}
      </Card>
    </RenderCount>
  );
});
