import { memo } from "react";
import { Play, Trash2 } from "../../components/icons";
import { RenderCount } from "../../components/list/RenderCount";
import { Button } from "../../components/ui/button";
import { Progress } from "../../components/ui/progress";
import { cn } from "../../lib/cn";
import { waitsToRun } from "../../store/entryStatus";
import { CancelledLine, entryBorder, StatusMark } from "../shared/LinkEntryParts";
import type { DownloadItem } from "./downloadStore";

interface DownloadItemCardProps {
  entry: DownloadItem;
  // Both take the entry's id: one function serves every card.
  onStart: (id: string) => void;
  onRemove: (id: string) => void;
}

export const DownloadItemCard = memo(function DownloadItemCard({ entry, onStart, onRemove }: DownloadItemCardProps) {
  return (
    <RenderCount id={entry.id}>
      <div
        data-download={entry.id}
        className={cn(
          "group rounded-xl border bg-surface p-4",
          entryBorder(entry.status),
        )}
      >
        <div className="flex items-start gap-3">
          <div className="pt-0.5">
            <StatusMark status={entry.status} />
          </div>
          <div className="min-w-0 flex-1">
            <p className="truncate text-[13px] font-medium text-ink-900">{entry.filename}</p>
            <p className="mt-0.5 truncate font-mono text-xs text-ink-500">{entry.url}</p>
            {entry.error && (
              <p data-error="" className="mt-1 break-all text-xs text-danger-600">
                {entry.error}
              </p>
            )}
            {entry.status === "cancelled" && <CancelledLine />}
          </div>
          <div className="flex shrink-0 items-center gap-0.5">
            {waitsToRun(entry.status) && (
              <Button variant="ghost" size="icon" title="开始下载" aria-label="开始下载" onClick={() => onStart(entry.id)} className="h-7 w-7 text-action">
                <Play className="h-4 w-4" />
              </Button>
            )}
            <Button
              variant="ghost"
              size="icon"
              title="删除"
              aria-label="删除"
              onClick={() => onRemove(entry.id)}
              className="h-7 w-7 text-ink-400 opacity-0 hover:text-danger-500 group-hover:opacity-100"
            >
              <Trash2 className="h-4 w-4" />
            </Button>
          </div>
        </div>
        {entry.status === "processing" && (
          <div data-progress="" className="mt-3">
            <div className="mb-1.5 flex items-center justify-between text-xs text-ink-500">
              <span>{entry.queued ? "等待中" : "下载中..."}</span>
              {!entry.queued && <span>{entry.progress.toFixed(1)}%</span>}
            </div>
            <Progress value={entry.progress} className="h-1.5 bg-ink-100" />
          </div>
        )}
        {entry.status === "completed" && (
          <p className="mt-2 truncate text-xs">
            <span className="text-ink-400">保存至：</span>
            <span className="font-mono text-ink-600">{entry.outputPath}</span>
          </p>
        )}
      </div>
    </RenderCount>
  );
});
