import { invoke, type UnlistenFn } from "../../bridge/invoke";
import type { BatchDownload, DownloadProgress } from "../../bridge/wire";
import { entryIdMaker } from "../../lib/entryIds";
import { errorText } from "../../lib/errorText";
import { joinPath } from "../../lib/joinPath";
import { create } from "zustand";
import { entryQueue, withReports, type QueueEntry } from "../../store/entryQueue";
import { isCancel, statusOfOutcome, statusOfReport, waitsToRun } from "../../store/entryStatus";
import { filenameFromUrl } from "./filenameFromUrl";

export interface DownloadItem extends QueueEntry {
  url: string;
  filename: string;
  outputPath: string;
  progress: number;
  // Taken into a batch and waiting its turn: no progress reported yet.
  queued?: boolean;
}

export interface DownloadState {
  downloads: DownloadItem[];
  isDownloading: boolean;
  // Downloads and batches of this page under way; `isDownloading` while any runs.
  running: number;
  savePath: string;
  setSavePath: (path: string) => void;
  // False, adding nothing, while no save folder is known.
  addDownloads: (links: string[]) => boolean;
  removeDownload: (id: string) => void;
  clearDownloads: () => void;
  startDownload: (id: string) => Promise<void>;
  startBatchDownload: () => Promise<BatchDownload | null>;
  setupProgressListener: (active?: () => boolean) => Promise<UnlistenFn>;
  getCompletedDownloads: () => DownloadItem[];
  getFailedDownloads: () => DownloadItem[];
}

const nextId = entryIdMaker("download-");

// Progress events as one change: each entry takes the progress, status and error of
// the last event for its id; the others keep their objects.
export function withDownloadProgress(downloads: DownloadItem[], events: readonly DownloadProgress[]): DownloadItem[] {
  return withReports(
    downloads,
    events,
    (event) => event.download_id,
    (d, event) => {
      const status = statusOfReport(event.status, event.error);
      return { ...d, progress: event.progress * 100, status, error: status === "cancelled" ? null : (event.error ?? null), queued: false };
    },
  );
}

export const useDownloadStore = create<DownloadState>()((applyNow, get) => {
  const queue = entryQueue(applyNow, get, {
    read: (state) => state.downloads,
    write: (downloads) => ({ downloads }),
    progressEvent: "video-download-progress",
    onProgress: (state, events: DownloadProgress[]) => ({ downloads: withDownloadProgress(state.downloads, events) }),
  });
  const { set, update } = queue;
  const begin = () => set((state) => ({ running: state.running + 1, isDownloading: true }));
  const end = () => set((state) => ({ running: state.running - 1, isDownloading: state.running > 1 }));

  return {
    downloads: [],
    isDownloading: false,
    running: 0,
    savePath: "",

    setSavePath: (path) => set({ savePath: path }),

    addDownloads: (links) => {
      const folder = get().savePath;
      if (folder === "") return false;
      queue.append(
        links.map((url): DownloadItem => {
          const { id, serial } = nextId();
          const filename = filenameFromUrl(url, serial);
          return { id, url, filename, outputPath: joinPath(folder, filename), status: "pending", progress: 0 };
        }),
      );
      return true;
    },

    removeDownload: queue.remove,
    clearDownloads: () => queue.clear(),

    startDownload: async (id) => {
      const entry = get().downloads.find((d) => d.id === id);
      if (!entry || !waitsToRun(entry.status)) return;
      begin();
      update(id, { status: "processing", progress: 0, error: null });
      try {
        await invoke("download_video", { downloadId: id, url: entry.url, outputPath: entry.outputPath });
        update(id, { status: "completed", progress: 100 });
      } catch (error) {
        update(id, isCancel(error) ? { status: "cancelled", error: null } : { status: "failed", error: errorText(error) });
      } finally {
        end();
      }
    },

    startBatchDownload: async () => {
      const batch = queue.markSent((d) => waitsToRun(d.status), { progress: 0, queued: true, error: null });
      if (batch.length === 0) return null;
      begin();
      try {
        const answer = await invoke("download_videos_batch", {
          tasks: batch.map((d) => ({ id: d.id, url: d.url, output_path: d.outputPath, filename: d.filename })),
        });
        queue.settle(new Map(answer.results.map((r) => [r.download_id, r])), (_entry, result) => ({
          status: statusOfOutcome(result.success),
          progress: result.success ? 100 : 0,
          error: result.error,
          queued: false,
        }));
        return answer;
      } catch (error) {
        // Single downloads running beside the batch answer for themselves.
        queue.failSent(batch, error, { queued: false });
        throw error;
      } finally {
        end();
      }
    },

    setupProgressListener: queue.listenProgress,

    getCompletedDownloads: () => queue.ofStatus("completed"),
    getFailedDownloads: () => queue.ofStatus("failed"),
  };
});
