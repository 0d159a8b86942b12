import { useState } from "react";
import { ask } from "../../bridge/dialog";
import { invoke } from "../../bridge/invoke";
import { CircleAlert } from "../../components/icons";
import { Progress } from "../../components/ui/progress";
import { toast } from "../../components/ui/toastStore";
import { CheckingLine, InstalledPill, ModelCard } from "./ModelCardParts";
import type { ModelResource } from "./useModelResource";

const DEFAULT_NAME = "BGE-Small-Zh";

function useKnowledgeBaseClearing() {
  const [clearing, setClearing] = useState(false);
  const clear = async () => {
    const confirmed = await ask("确定要清除所有知识库数据吗？此操作不可恢复。", {
      title: "清除知识库",
      kind: "warning",
      okLabel: "确定清除",
      cancelLabel: "取消",
    });
    if (!confirmed) return;
    setClearing(true);
    try {
      await invoke("clear_knowledge_base");
      toast({ title: "清除成功", description: "知识库数据已清空" });
    } catch (failure) {
      toast({ variant: "error", title: "清除失败", description: String(failure) });
    } finally {
      setClearing(false);
    }
  };
  return { clearing, clear };
}

export function EmbeddingModelCard({ model }: { model: ModelResource }) {
  const { status, progress } = model;
  const { clearing, clear } = useKnowledgeBaseClearing();
  return (
    <ModelCard
      tag="语义搜索模型"
      tagLook="bg-assistant-50 text-assistant-600"
      shortName={DEFAULT_NAME}
      model={model}
      downloadLook="border-transparent bg-assistant-600 hover:bg-assistant-700"
      footerStart={
        <button
          type="button"
          disabled={clearing}
          onClick={() => void clear()}
          className="text-xs text-ink-400 transition-colors hover:text-danger-500 disabled:opacity-50"
        >
          {clearing ? "清除中..." : "清除知识库数据"}
        </button>
      }
    >
      {model.checking ? (
        <CheckingLine />
      ) : (
        <div className="space-y-3">
          <div className="space-y-1">
            <div className="flex items-center gap-2">
              <span className="text-sm font-medium text-ink-900">{status?.name ?? DEFAULT_NAME}</span>
              <InstalledPill installed={status?.is_installed === true} />
            </div>
            <p className="text-xs text-ink-400">{status ? `大小: ${status.size_mb} MB` : "未获取到信息"}</p>
          </div>
          {model.downloading && progress && (
            <div data-download-progress="" className="space-y-1.5">
              <div className="flex justify-between gap-4 text-xs text-ink-600">
                <span className="truncate">{progress.file_name}</span>
                <span className="shrink-0">{Math.round(progress.progress * 100)}%</span>
              </div>
              <Progress value={progress.progress * 100} className="h-1.5 bg-ink-200" />
            </div>
          )}
          {model.error && (
            <p role="alert" className="flex items-center gap-1 text-xs text-danger-500">
              <CircleAlert className="h-3.5 w-3.5 shrink-0" /> {model.error}
            </p>
          )}
        </div>
      )}
    </ModelCard>
  );
}
