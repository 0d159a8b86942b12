import { FileVideo, HardDrive } from "lucide-react";
import { memo, type MouseEvent } from "react";
import { AnalysisReport } from "../../components/ai/AnalysisReport";
import {
  Activity,
  Brain,
  ChevronDown,
  CircleAlert,
  CircleCheck,
  Clock,
  Copy,
  FileText,
  LoaderCircle,
  MessageCircle,
  Play,
  Sparkles,
  Trash2,
  X,
  type LucideIcon,
} from "../../components/icons";
import { RenderCount } from "../../components/list/RenderCount";
import { Button } from "../../components/ui/button";
import { Progress } from "../../components/ui/progress";
import { cn } from "../../lib/cn";
import type { QueuedVideo } from "./videoStore";

// Taken into a run but not yet reported on by the back end: still waiting its turn.
function processingLabel({ stage, progress }: QueuedVideo): string {
  if (stage === "") return "等待中";
  return `${stage === "extracting_audio" ? "提取音频" : "转写文案"} ${progress}%`;
}

// Each status's look: its colours, its icon and that icon's colour, its label. Icons stand
// still: a list of running entries that spun would repaint on every frame.
const PILLS: Record<QueuedVideo["status"], { tone: string; icon: LucideIcon; iconTone: string; label?: string }> = {
  processing: { tone: "bg-brand-50 text-brand-700", icon: Activity, iconTone: "text-brand-500" },
  completed: { tone: "bg-success-50 text-success-700", icon: CircleCheck, iconTone: "text-success-500", label: "已完成" },
  failed: { tone: "bg-danger-50 text-danger-700", icon: CircleAlert, iconTone: "text-danger-500", label: "处理失败" },
  // Stopped by a cancel, not failed: it waits to run again.
  cancelled: { tone: "bg-idle-100 text-idle-600", icon: X, iconTone: "text-idle-500", label: "已取消" },
  pending: { tone: "bg-ink-100 text-ink-500", icon: Play, iconTone: "text-ink-400", label: "等待处理" },
};

function StatusPill({ video }: { video: QueuedVideo }) {
  const { tone, icon: Icon, iconTone, label } = PILLS[video.status];
  return (
    <span
      data-status={video.status}
      className={cn("flex shrink-0 items-center gap-1.5 rounded-full px-2.5 py-1 text-xs font-medium", tone)}
    >
      <Icon className={cn("h-3.5 w-3.5", iconTone)} />
      {label ?? processingLabel(video)}
    </span>
  );
}

// Handlers take the entry (or its id), so one function serves every card and a card
// renders again only when its own entry, the run flag or its analysis label changes.
interface VideoCardProps {
  video: QueuedVideo;
  isProcessing: boolean;
  // This page started the entry's analysis last.
  analyzing: boolean;
  onToggle: (id: string) => void;
  onRemove: (id: string) => void;
  onCopy: (video: QueuedVideo) => void;
  onChat: (video: QueuedVideo) => void;
  onAnalyze: (id: string) => void;
}

export const VideoCard = memo(function VideoCard({
  video,
  isProcessing,
  analyzing,
  onToggle,
  onRemove,
  onCopy,
  onChat,
  onAnalyze,
}: VideoCardProps) {
  const completed = video.status === "completed";
  const remove = (event: MouseEvent) => {
    event.stopPropagation();
    onRemove(video.id);
  };

  return (
    <RenderCount id={video.id}>
      {/* A hairline border and no shadow or clipping: the card sits in a windowed list.
          The header and the transcript round their own corners instead. */}
      <div data-video={video.id} className="rounded-xl border border-ink-200 bg-surface">
        <div
          data-card-header=""
          onClick={() => completed && onToggle(video.id)}
          className={cn(
            "group flex items-center gap-4 rounded-t-xl p-3",
            !video.expanded && "rounded-b-xl",
            completed && "cursor-pointer hover:bg-ink-50/60",
          )}
        >
          <div className="relative flex h-14 w-14 shrink-0 items-center justify-center bg-ink-100">
            {video.thumbnail ? (
              <img src={`data:image/png;base64,${video.thumbnail}`} alt="" className="h-full w-full object-cover" />
            ) : (
              <FileVideo className="h-6 w-6 text-ink-400" />
            )}
            {completed && (
              <div className="absolute inset-0 flex items-center justify-center bg-scrim/40 text-on-fill opacity-0 transition-opacity group-hover:opacity-100">
                <ChevronDown className={cn("h-5 w-5 transition-transform", video.expanded && "rotate-180")} />
              </div>
            )}
          </div>
          <div className="min-w-0 flex-1">
            <p className="truncate text-[13px] font-medium text-ink-900">{video.name}</p>
            {video.reading ? (
              <p data-reading="" className="mt-1 text-xs text-ink-400">
                正在读取视频信息...
              </p>
            ) : (
              <div className="mt-1 flex items-center gap-4 text-xs text-ink-500">
                <span className="flex items-center gap-1">
                  <Clock className="h-3.5 w-3.5" />
                  {video.duration_str}
                </span>
                <span className="flex items-center gap-1">
                  <HardDrive className="h-3.5 w-3.5" />
                  {video.size_str}
                </span>
              </div>
            )}
            {video.status === "processing" && <Progress value={video.progress} className="mt-2 h-1.5 bg-ink-100" />}
          </div>
          <div className="flex shrink-0 flex-col items-end">
            <StatusPill video={video} />
            {video.status === "failed" && video.error && (
              // Two lines on the card; the whole text on hover.
              <p data-failure="" title={video.error} className="mt-1 line-clamp-2 max-w-[18rem] break-all text-right text-xs text-danger-600">
                {video.error}
              </p>
            )}
          </div>
          <Button
            variant="ghost"
            size="icon"
            aria-label="移除"
            disabled={isProcessing}
            onClick={remove}
            className="shrink-0 text-ink-400 opacity-0 hover:text-danger-500 group-hover:opacity-100"
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        </div>

        {video.expanded && video.transcript && (
          <div data-transcript-block="" className="animate-enter rounded-b-xl border-t border-ink-100 bg-ink-50/50 p-4">
            <div className="mb-3 flex items-center justify-between gap-3">
              <h3 className="flex items-center gap-2 text-[13px] font-semibold text-ink-700">
                <FileText className="h-4 w-4 text-ink-400" />
                文案内容
              </h3>
              <div className="flex items-center gap-2">
                <Button variant="outline" size="sm" onClick={() => onCopy(video)}>
                  <Copy />
                  复制全文
                </Button>
                <Button variant="outline" size="sm" onClick={() => onChat(video)}>
                  <MessageCircle />
                  AI 对话
                </Button>
                <Button
                  size="sm"
                  disabled={analyzing || video.analysisStatus === "analyzing"}
                  onClick={() => onAnalyze(video.id)}
                  className="bg-assistant-600 hover:bg-assistant-700"
                >
                  {analyzing ? <LoaderCircle className="animate-spin" /> : <Sparkles />}
                  {analyzing ? "智能分析中..." : "AI 深度分析"}
                </Button>
              </div>
            </div>
            <div className="max-h-[400px] overflow-y-auto whitespace-pre-wrap rounded-lg border border-ink-200 bg-surface p-4 text-[13px] leading-relaxed text-ink-700">
              {video.transcript}
            </div>
            {video.analysisStatus === "completed" && video.analysis && (
              <div data-report="" className="mt-4">
                <h3 className="mb-3 flex items-center gap-2 text-[13px] font-semibold text-ink-700">
                  <Brain className="h-4 w-4 text-assistant-500" />
                  AI 分析报告
                </h3>
                <AnalysisReport result={video.analysis} />
              </div>
            )}
          </div>
        )}
      </div>
    </RenderCount>
  );
});
