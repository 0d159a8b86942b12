import type { ReactNode } from "react";
import { CircleAlert, CircleCheck, Download, FolderOpen, LoaderCircle, Trash2 } from "../../components/icons";
import { Button } from "../../components/ui/button";
import { cn } from "../../lib/cn";
import type { ModelResource } from "./useModelResource";

export function InstalledPill({ installed }: { installed: boolean }) {
  return installed ? (
    <span className="inline-flex items-center gap-1 rounded-full bg-success-50 px-2 py-0.5 text-[11px] font-medium text-success-600">
      <CircleCheck className="h-3 w-3" />
      已安装
    </span>
  ) : (
    <span className="inline-flex items-center gap-1 rounded-full bg-warning-50 px-2 py-0.5 text-[11px] font-medium text-warning-600">
      <CircleAlert className="h-3 w-3" />
      未安装
    </span>
  );
}

export function CheckingLine() {
  return (
    <p className="flex items-center gap-2 py-2 text-[13px] text-ink-400">
      <LoaderCircle className="h-4 w-4 animate-spin" />
      检测状态...
    </p>
  );
}

interface ModelCardProps {
  tag: string;
  tagLook: string;
  // The short name shown at the top right while the model is installed.
  shortName: string;
  model: ModelResource;
  children: ReactNode;
  footerStart?: ReactNode;
  downloadLook: string;
}

// A model's card: its tag row, the body the caller draws, and the footer with
// "目录" and delete when installed, else the download button.
export function ModelCard({ tag, tagLook, shortName, model, children, footerStart, downloadLook }: ModelCardProps) {
  const installed = model.status?.is_installed === true;
  return (
    <div aria-label={tag} role="group" className="overflow-hidden rounded-xl border border-ink-200 bg-surface shadow-sm">
      <div className="space-y-3 p-5">
        <div className="flex items-center justify-between">
          <span className={cn("rounded-md px-2 py-0.5 text-xs font-medium", tagLook)}>{tag}</span>
          {installed && <span className="text-xs text-ink-400">{shortName}</span>}
        </div>
        {children}
      </div>
      <div className="flex items-center justify-between gap-2 border-t border-ink-100 bg-ink-50 px-5 py-3">
        <div>{footerStart}</div>
        <div className="flex items-center gap-2">
          {installed ? (
            <>
              <Button variant="outline" size="sm" onClick={() => void model.openFolder()}>
                <FolderOpen />
                目录
              </Button>
              <Button
                variant="outline"
                size="sm"
                aria-label="删除模型"
                disabled={model.deleting}
                onClick={() => void model.remove()}
                className="border-danger-200 text-danger-500 hover:border-danger-300 hover:bg-danger-50"
              >
                {model.deleting ? <LoaderCircle className="animate-spin" /> : <Trash2 />}
              </Button>
            </>
          ) : (
            <Button
              size="sm"
              disabled={model.downloading}
              onClick={() => void model.download()}
              className={downloadLook}
            >
              {model.downloading ? <LoaderCircle className="animate-spin" /> : <Download />}
              {model.downloading ? "下载中..." : "下载模型"}
            </Button>
          )}
        </div>
      </div>
    </div>
  );
}
