import { useCallback, useEffect, useState } from "react";
import { ask } from "../../bridge/dialog";
import { invoke } from "../../bridge/invoke";
import { useEvent } from "../../bridge/useSubscription";
import type { ModelProgress, ModelStatus } from "../../bridge/wire";
import { toast } from "../../components/ui/toastStore";

// What differs between the speech model and the embedding model.
export interface ModelSpec {
  statusCommand: "get_model_status" | "get_embedding_model_status";
  statusFailure: string;
  downloadCommand: "download_model" | "download_embedding_model";
  progressEvent: "model-download-progress" | "embedding-model-progress";
  // The model's last file: its completion ends the download.
  lastFile: string;
  failedText: (payload: ModelProgress) => string;
  onReady?: () => void;
  openCommand: "open_models_dir" | "open_embedding_models_dir";
  deleteCommand: "delete_asr_model" | "delete_embedding_model";
  deleteQuestion: string;
  deletedText: string;
}

export interface ModelResource {
  status: ModelStatus | null;
  checking: boolean;
  downloading: boolean;
  progress: ModelProgress | null;
  error: string | null;
  deleting: boolean;
  download: () => Promise<void>;
  openFolder: () => Promise<void>;
  remove: () => Promise<void>;
}

// One model's card state, from the page's mount: its status, a download started
// here with its progress events, opening its folder and deleting it. Whether the
// model is installed is always the back end's answer, never read from the events.
export function useModelResource(spec: ModelSpec): ModelResource {
  const [status, setStatus] = useState<ModelStatus | null>(null);
  const [checking, setChecking] = useState(true);
  const [downloading, setDownloading] = useState(false);
  const [progress, setProgress] = useState<ModelProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);

  // The card mounts already checking; later refreshes mark it again.
  const load = useCallback(
    () =>
      invoke(spec.statusCommand)
        .then(setStatus, (failure: unknown) => console.error(spec.statusFailure, failure))
        .finally(() => setChecking(false)),
    [spec],
  );
  const refresh = useCallback(async () => {
    setChecking(true);
    await load();
  }, [load]);

  useEffect(() => {
    void load();
  }, [load]);

  useEvent(spec.progressEvent, ({ payload }) => {
    setProgress(payload);
    if (payload.status === "completed" && payload.file_name === spec.lastFile) {
      setDownloading(false);
      void refresh();
      spec.onReady?.();
    } else if (payload.status === "failed") {
      setDownloading(false);
      setError(spec.failedText(payload));
    }
  });

  const download = async () => {
    setDownloading(true);
    setError(null);
    setProgress(null);
    try {
      await invoke(spec.downloadCommand);
    } catch (failure) {
      // Comes after the "failed" event and replaces its text with the cause.
      setDownloading(false);
      setError(String(failure));
    }
  };

  const openFolder = async () => {
    try {
      await invoke(spec.openCommand);
    } catch (failure) {
      toast({ variant: "error", title: "打开失败", description: String(failure) });
    }
  };

  const remove = async () => {
    const confirmed = await ask(spec.deleteQuestion, {
      title: "删除模型",
      kind: "warning",
      okLabel: "确定删除",
      cancelLabel: "取消",
    });
    if (!confirmed) return;
    setDeleting(true);
    try {
      await invoke(spec.deleteCommand);
      toast({ title: "删除成功", description: spec.deletedText });
      void refresh();
    } catch (failure) {
      toast({ variant: "error", title: "删除失败", description: String(failure) });
    } finally {
      setDeleting(false);
    }
  };

  return { status, checking, downloading, progress, error, deleting, download, openFolder, remove };
}
