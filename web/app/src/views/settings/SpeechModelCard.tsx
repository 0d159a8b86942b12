import { Progress } from "../../components/ui/progress";
import { formatBytes } from "./formatBytes";
import { CheckingLine, InstalledPill, ModelCard } from "./ModelCardParts";
import type { ModelResource } from "./useModelResource";

export function SpeechModelCard({ model }: { model: ModelResource }) {
  const { status, progress } = model;
  return (
    <ModelCard
      tag="语音识别模型"
      tagLook="bg-signal-50 text-signal-600"
      shortName="SenseVoice Small"
      model={model}
      downloadLook="border-transparent bg-signal-500 hover:bg-signal-600"
    >
      {model.checking ? (
        <CheckingLine />
      ) : !status ? (
        <p className="text-[13px] text-ink-400">无法获取模型信息</p>
      ) : (
        <div className="space-y-3">
          <div className="space-y-1">
            <div className="flex items-center gap-2">
              <span className="text-sm font-medium text-ink-900">{status.name}</span>
              <InstalledPill installed={status.is_installed} />
            </div>
            <p className="text-xs text-ink-500">{status.description}</p>
            <div className="flex gap-4 text-xs text-ink-400">
              <span>大小: ~{status.size_mb}MB</span>
              <span>语言: {(status.languages ?? []).join("、")}</span>
            </div>
          </div>
          {model.downloading && progress && (
            <div data-download-progress="" className="space-y-2 rounded-lg bg-ink-50 p-3">
              <div className="flex justify-between gap-4 text-xs text-ink-600">
                <span className="truncate">正在下载: {progress.file_name}</span>
                <span className="shrink-0">
                  {formatBytes(progress.downloaded_bytes)} / {formatBytes(progress.total_bytes)}
                </span>
              </div>
              <Progress value={progress.progress * 100} className="h-2 bg-ink-200" />
              <p className="text-xs text-ink-500">{(progress.progress * 100).toFixed(1)}% 完成</p>
            </div>
          )}
          {model.error && (
            <div role="alert" className="rounded-lg border border-danger-200 bg-danger-50 p-3 text-xs text-danger-600">
              {model.error}
            </div>
          )}
        </div>
      )}
    </ModelCard>
  );
}
