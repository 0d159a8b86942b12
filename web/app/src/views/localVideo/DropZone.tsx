import { useState, type DragEvent } from "react";
import { Upload } from "../../components/icons";
import { toast } from "../../components/ui/toastStore";
import { cn } from "../../lib/cn";
import { countDroppedVideos, MAX_FILES } from "./videoFiles";

function droppedItems(event: DragEvent): { kind: string; name: string }[] {
  return Array.from(event.dataTransfer.items, (item) => ({ kind: item.kind, name: item.getAsFile()?.name ?? "" }));
}

// A click opens the file chooser. The page gets no paths of dropped files, so a
// drop only explains that; the window itself never opens a dropped file.
export function DropZone({ tall, onChoose }: { tall: boolean; onChoose: () => void }) {
  const [dragOver, setDragOver] = useState(false);

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragOver(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    const found = countDroppedVideos(droppedItems(event));
    toast({
      variant: found === 0 ? "warning" : "info",
      title: "请使用文件选择",
      description: "由于浏览器限制，请点击按钮选择文件",
    });
  };

  return (
    <button
      type="button"
      data-drop-zone=""
      data-drag-over={dragOver || undefined}
      onClick={onChoose}
      onDragOver={onDragOver}
      onDragEnter={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      className={cn(
        "group flex w-full flex-col items-center justify-center rounded-2xl border-2 border-dashed px-6 text-center transition-all duration-300",
        tall ? "py-16" : "py-10",
        dragOver
          ? "border-brand-400 bg-brand-50/70 shadow-lg shadow-brand-500/10"
          : "border-ink-200 bg-surface/50 hover:border-brand-300 hover:bg-brand-50/30",
      )}
    >
      <div
        className={cn(
          "mb-4 flex h-14 w-14 items-center justify-center rounded-2xl transition-colors",
          dragOver ? "bg-brand-100 text-brand-600" : "bg-ink-100 text-ink-400 group-hover:bg-brand-50 group-hover:text-brand-500",
        )}
      >
        <Upload className="h-6 w-6" />
      </div>
      <span className="text-[15px] font-semibold text-ink-800">点击或拖拽视频文件</span>
      <span className="mt-1.5 text-[13px] text-ink-500">支持 MP4, MOV, AVI, MKV 等常见格式</span>
      <span className="mt-1 text-xs text-ink-400">
        单次最多支持 <strong className="font-semibold text-ink-600">{MAX_FILES}</strong> 个文件批量处理
      </span>
    </button>
  );
}
