import { invoke, listen, type UnlistenFn } from "../../bridge/invoke";
import { entryIdMaker } from "../../lib/entryIds";
import { errorText } from "../../lib/errorText";
import { flushingFirst, frameBatch, lastByKey } from "../../lib/frameBatch";
import { joinPath } from "../../lib/joinPath";
import { createStore } from "../../store/createStore";
import { filenameFromUrl } from "./filenameFromUrl";

export type DownloadStatus = "pending" | "downloading" | "completed" | "failed";

export interface DownloadItem {
  id: string;
  url: string;
  filename: string;
  outputPath: string;
  status: DownloadStatus;
  progress: number;
  error?: string | null;
  // Taken into a batch and waiting its turn: no progress reported yet.
  queued?: boolean;
}

export interface DownloadResult {
  download_id: string;
  url: string;
  output_path: string | null;
  success: boolean;
  error: string | null;
}

export interface BatchDownload {
  total: number;
  completed: number;
  failed: number;
  results: DownloadResult[];
}

export interface DownloadProgress {
  download_id: string;
  url: string;
  progress: number;
  status: string;
  error: string | null;
}

export const DOWNLOAD_PROGRESS_EVENT = "video-download-progress";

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

const eventStatus = (status: string): DownloadStatus =>
  status === "completed" || status === "failed" ? status : "downloading";

// Progress events as one change: each entry takes the progress, status and error of
// the last event for its id; the others keep their objects.
export function withDownloadProgress(downloads: DownloadItem[], events: readonly DownloadProgress[]): DownloadItem[] {
  const last = lastByKey(events, (event) => event.download_id);
  if (!downloads.some((d) => last.has(d.id))) return downloads;
  return downloads.map((d) => {
    const event = last.get(d.id);
    if (!event) return d;
    return {
      ...d,
      progress: event.progress * 100,
      status: eventStatus(event.status),
      error: event.error ?? null,
      queued: false,
    };
  });
}

export const useDownloadStore = createStore<DownloadState>()((applyNow, get) => {
  const progress = frameBatch<DownloadProgress>((events) =>
    applyNow((state) => ({ downloads: withDownloadProgress(state.downloads, events) })),
  );
  // Every other change first applies the progress still waiting for its frame.
  const set = flushingFirst(progress, applyNow);
  // Changes go to the latest state, so answers and events in any order keep each other's entries.
  const update = (id: string, changes: Partial<DownloadItem>) =>
    set((state) => ({ downloads: state.downloads.map((d) => (d.id === id ? { ...d, ...changes } : d)) }));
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
      const added = links.map((url): DownloadItem => {
        const { id, serial } = nextId();
        const filename = filenameFromUrl(url, serial);
        return { id, url, filename, outputPath: joinPath(folder, filename), status: "pending", progress: 0 };
      });
      set((state) => ({ downloads: [...state.downloads, ...added] }));
      return true;
    },

    removeDownload: (id) => set((state) => ({ downloads: state.downloads.filter((d) => d.id !== id) })),
    clearDownloads: () => set({ downloads: [] }),

    startDownload: async (id) => {
      const entry = get().downloads.find((d) => d.id === id);
      if (entry?.status !== "pending") return;
      begin();
      update(id, { status: "downloading", progress: 0 });
      try {
        await invoke("download_video", { downloadId: id, url: entry.url, outputPath: entry.outputPath });
        update(id, { status: "completed", progress: 100 });
      } catch (error) {
        update(id, { status: "failed", error: errorText(error) });
      } finally {
        end();
      }
    },

    startBatchDownload: async () => {
      const batch = get().downloads.filter((d) => d.status === "pending");
      if (batch.length === 0) return null;
      const ids = new Set(batch.map((d) => d.id));
      begin();
      set((state) => ({
        downloads: state.downloads.map((d) => (ids.has(d.id) ? { ...d, status: "downloading", progress: 0, queued: true } : d)),
      }));
      try {
        const answer = await invoke<BatchDownload>("download_videos_batch", {
          tasks: batch.map((d) => ({ id: d.id, url: d.url, output_path: d.outputPath, filename: d.filename })),
        });
        const results = new Map(answer.results.map((r) => [r.download_id, r]));
        set((state) => ({
          downloads: state.downloads.map((d) => {
            const result = results.get(d.id);
            if (!result) return d;
            return {
              ...d,
              status: result.success ? "completed" : "failed",
              progress: result.success ? 100 : 0,
              error: result.error,
              queued: false,
            };
          }),
        }));
        return answer;
      } catch (error) {
        set((state) => ({
          downloads: state.downloads.map((d) =>
            // Single downloads running beside the batch answer for themselves.
            ids.has(d.id) && d.status === "downloading" ? { ...d, status: "failed", error: errorText(error), queued: false } : d,
          ),
        }));
        throw error;
      } finally {
        end();
      }
    },

    setupProgressListener: (active = () => true) =>
      listen<DownloadProgress>(DOWNLOAD_PROGRESS_EVENT, ({ payload }) => {
        if (active()) progress.push(payload);
      }),

    getCompletedDownloads: () => get().downloads.filter((d) => d.status === "completed"),
    getFailedDownloads: () => get().downloads.filter((d) => d.status === "failed"),
  };
});
