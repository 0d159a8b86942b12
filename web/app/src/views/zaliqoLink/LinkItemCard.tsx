import { ChevronRight, Share2 } from "lucide-react";
import { memo, type MouseEvent, type ReactNode } from "react";
import {
  Activity,
  ChevronDown,
  CircleAlert,
  Copy,
  ExternalLink,
  Heart,
  MessageCircle,
  Trash2,
  User,
} from "../../components/icons";
import { RenderCount } from "../../components/list/RenderCount";
import { Button } from "../../components/ui/button";
import { cn } from "../../lib/cn";
import { webAddress } from "../../lib/webAddress";
import { CancelledLine, entryBorder, StatusMark } from "../shared/LinkEntryParts";
import { formatCount } from "./formatCount";
import type { LinkItem } from "./linkStore";

// Handlers take the entry (or its id), so one function serves every card and a card
// renders again only when its own entry changes.
interface LinkItemCardProps {
  entry: LinkItem;
  onToggle: (id: string) => void;
  onRemove: (id: string) => void;
  onCopy: (text: string) => void;
  onOpen: (address: string) => void;
  onChat: (entry: LinkItem) => void;
}

function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  const click = (event: MouseEvent) => {
    event.stopPropagation();
    onClick();
  };
  return (
    <Button variant="ghost" size="icon" title={label} aria-label={label} onClick={click} className="h-7 w-7 text-ink-400 hover:text-ink-700">
      {children}
    </Button>
  );
}

export const LinkItemCard = memo(function LinkItemCard({ entry, onToggle, onRemove, onCopy, onOpen, onChat }: LinkItemCardProps) {
  const success = entry.status === "completed";
  const record = entry.videoInfo;
  const videoAddress = webAddress(record?.video_url);
  return (
    <RenderCount id={entry.id}>
      <div
        data-link={entry.id}
        className={cn(
          "group rounded-xl border bg-surface",
          entryBorder(entry.status),
        )}
      >
        <div
          data-card-header=""
          onClick={() => success && onToggle(entry.id)}
          className={cn("flex items-start gap-3 p-4", success && "cursor-pointer")}
        >
          <div className="pt-0.5">
            <StatusMark status={entry.status} />
          </div>
          <div className="min-w-0 flex-1">
            <p className="truncate font-mono text-[13px] text-ink-800">{entry.url}</p>
            {record && <p className="mt-1 truncate text-[13px] font-medium text-ink-900">{record.title}</p>}
            {entry.error && (
              <p data-error="" className="mt-1 flex items-start gap-1 text-xs text-danger-600">
                <CircleAlert className="mt-px h-3.5 w-3.5 shrink-0" />
                <span className="break-all">
                  {entry.error}
                  {entry.retryCount > 0 && <span className="text-ink-400">（已重试 {entry.retryCount} 次）</span>}
                </span>
              </p>
            )}
            {entry.status === "cancelled" && <CancelledLine />}
          </div>
          <div className="flex shrink-0 items-center gap-0.5">
            <div className="flex items-center gap-0.5 opacity-0 transition-opacity group-hover:opacity-100">
              <IconButton label="复制链接" onClick={() => onCopy(entry.url)}>
                <Copy className="h-4 w-4" />
              </IconButton>
              <IconButton label="在浏览器中打开" onClick={() => onOpen(entry.url)}>
                <ExternalLink className="h-4 w-4" />
              </IconButton>
              <IconButton label="删除" onClick={() => onRemove(entry.id)}>
                <Trash2 className="h-4 w-4" />
              </IconButton>
            </div>
            {success &&
              (entry.expanded ? (
                <ChevronDown className="h-4 w-4 text-ink-400" />
              ) : (
                <ChevronRight className="h-4 w-4 text-ink-400" />
              ))}
          </div>
        </div>

        {entry.expanded && record && (
          <div data-detail="" className="space-y-3 border-t border-ink-100 px-4 pb-4 pt-3">
            <p className="flex items-center gap-1.5 text-[13px] text-ink-700">
              <User className="h-4 w-4 text-ink-400" />
              {record.author}
            </p>
            <div className="flex items-center gap-5 text-[13px] text-ink-600">
              <span data-count="likes" className="flex items-center gap-1.5">
                <Heart className="h-4 w-4 text-danger-400" />
                {formatCount(record.likes)}
              </span>
              <span data-count="comments" className="flex items-center gap-1.5">
                <MessageCircle className="h-4 w-4 text-brand-400" />
                {formatCount(record.comments)}
              </span>
              <span data-count="shares" className="flex items-center gap-1.5">
                <Share2 className="h-4 w-4 text-success-500" />
                {formatCount(record.shares)}
              </span>
            </div>
            {record.video_url && (
              <div className="flex items-center gap-2">
                <Button variant="outline" size="sm" onClick={() => onCopy(record.video_url)}>
                  <Copy />
                  复制无水印链接
                </Button>
                {videoAddress && (
                  <Button variant="outline" size="sm" onClick={() => onOpen(videoAddress)}>
                    <ExternalLink />
                    打开视频
                  </Button>
                )}
              </div>
            )}
            <div className="rounded-lg bg-ink-50 p-3">
              <div className="mb-2 flex items-center justify-between">
                <span className="text-xs font-semibold text-ink-600">视频文案</span>
                <div className="flex items-center gap-1">
                  <Button variant="ghost" size="sm" onClick={() => onCopy(entry.transcript ?? "")}>
                    <Copy />
                    复制
                  </Button>
                  <Button variant="ghost" size="sm" onClick={() => onChat(entry)}>
                    <MessageCircle />
                    AI 对话
                  </Button>
                </div>
              </div>
              {entry.transcript?.trim() ? (
                <p data-transcript="" className="whitespace-pre-wrap text-[13px] leading-relaxed text-ink-700">
                  {entry.transcript}
                </p>
              ) : entry.transcript !== undefined ? (
                // The extraction ended without words: nothing more will come.
                <p data-no-speech="" className="text-xs text-ink-400">
                  未识别到语音内容
                </p>
              ) : (
                // After a failed extraction no transcript will come; the error line says why.
                !entry.error && (
                  <p data-waiting="" className="flex items-center gap-2 text-xs text-ink-400">
                    <Activity className="h-3.5 w-3.5" />
                    正在提取文案...
                  </p>
                )
              )}
            </div>
          </div>
        )}
      </div>
    </RenderCount>
  );
});
