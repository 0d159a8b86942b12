import { invoke, type UnlistenFn } from "../../bridge/invoke";
import type { AnalysisResult, BatchTranscription, VideoInfo, VideoProgress } from "../../bridge/wire";
import { entryIdMaker } from "../../lib/entryIds";
import { errorText } from "../../lib/errorText";
import { inParallel } from "../../lib/inParallel";
import { create } from "zustand";
import { entryQueue, withReports, type QueueEntry, type ReportedEnd } from "../../store/entryQueue";
import { statusOfOutcome, waitsToRun } from "../../store/entryStatus";

export interface QueuedVideo extends VideoInfo, QueueEntry {
  progress: number;
  stage: string;
  expanded: boolean;
  transcript?: string | null;
  analysis?: AnalysisResult;
  analysisStatus?: "analyzing" | "completed" | "failed";
  analysisError?: string;
  // Shown with its name while the back end reads its details; not yet in any run.
  reading?: true;
}

export interface VideoState {
  videos: QueuedVideo[];
  isProcessing: boolean;
  currentVideoId: string | null;
  concurrency: number;
  setConcurrency: (value: number) => void;
  addVideos: (paths: string[]) => Promise<void>;
  removeVideo: (id: string) => void;
  clearVideos: () => void;
  toggleExpanded: (id: string) => void;
  processAllVideos: () => Promise<BatchTranscription | null>;
  setupProgressListener: (active?: () => boolean) => Promise<UnlistenFn>;
  exportToDocx: (path: string) => Promise<unknown>;
  exportToTxt: (path: string) => Promise<unknown>;
  // True when an analysis was asked for; false when the entry has no transcript.
  analyzeVideo: (id: string) => Promise<boolean>;
  processVideo: (id: string) => Promise<void>;
}

// Entries a run may take: waiting (or cancelled before they ended), with their details read.
export function isWaiting(video: QueuedVideo): boolean {
  return waitsToRun(video.status) && !video.reading;
}

const readingId = entryIdMaker("reading-");

// The last part of a path, "/" or "\\" separated.
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

function readingEntry(path: string): QueuedVideo {
  return {
    id: readingId().id,
    path,
    name: fileNameOf(path),
    duration_ms: 0,
    duration_str: "",
    size_bytes: 0,
    size_str: "",
    width: 0,
    height: 0,
    thumbnail: null,
    status: "pending",
    progress: 0,
    stage: "",
    expanded: false,
    reading: true,
  };
}

// The entry being read takes the details read (none: the back end could not read
// the file, and the entry goes). An entry removed meanwhile stays removed.
function withDetails(videos: QueuedVideo[], id: string, infos: readonly VideoInfo[]): QueuedVideo[] {
  const at = videos.findIndex((v) => v.id === id);
  if (at < 0) return videos;
  const read = infos.map((info): QueuedVideo => ({ ...info, status: "pending", progress: 0, stage: "", expanded: false }));
  return [...videos.slice(0, at), ...read, ...videos.slice(at + 1)];
}

// Files read at once: as many as the machine has cores (the back end runs one probe per file).
function readers(): number {
  return Math.min(Math.max(navigator.hardwareConcurrency || 2, 1), 8);
}

// The finished transcripts, in queue order; entries without text are left out.
export function finishedVideos(videos: readonly QueuedVideo[]): QueuedVideo[] {
  return videos.filter((v) => v.status === "completed" && !!v.transcript);
}

// The entry as the back end takes it: every field but the thumbnail.
function withoutThumbnail({ thumbnail: _thumbnail, ...rest }: QueuedVideo): Omit<QueuedVideo, "thumbnail"> {
  return rest;
}

// The end a stage tells: a finished video, or a failed one with its reason.
function endOfStage(event: VideoProgress): ReportedEnd | undefined {
  if (event.stage === "completed") return { status: "completed" };
  if (event.stage === "failed") return { status: "failed", error: event.message ?? null };
  return undefined;
}

// A video done, with its transcript: shown at once, as the batch's answer would.
function finished(video: QueuedVideo, event: VideoProgress, text: string): QueuedVideo {
  const { reportedEnd: _dropped, ...rest } = video;
  return { ...rest, stage: event.stage, status: "completed", progress: 100, transcript: text, error: null, expanded: true };
}

// Progress events as one change: each entry takes the stage and the progress (in
// percent) of the last event for its id, and the end it tells (a video done with
// its text is done at once); the others keep their objects.
export function withVideoProgress(videos: QueuedVideo[], events: readonly VideoProgress[]): QueuedVideo[] {
  return withReports(
    videos,
    events,
    (event) => event.video_id,
    (v, event) => {
      if (event.stage === "completed" && event.text !== undefined) return finished(v, event, event.text);
      const end = endOfStage(event);
      return { ...v, stage: event.stage, progress: event.progress * 100, ...(end && { reportedEnd: end }) };
    },
  );
}

export const useVideoStore = create<VideoState>()((applyNow, get) => {
  const queue = entryQueue(applyNow, get, {
    read: (state) => state.videos,
    write: (videos) => ({ videos }),
    progressEvent: "video-process-progress",
    onProgress: (state, events: VideoProgress[]) => ({ videos: withVideoProgress(state.videos, events) }),
  });
  const { set, update } = queue;

  const exportTo = (command: "export_transcripts_to_docx" | "export_transcripts_to_txt") => async (path: string) => {
    const videos = finishedVideos(get().videos).map((v) => ({
      video_id: v.id,
      video_name: v.name,
      transcript: v.transcript ?? null,
      error: v.error ?? null,
      duration_ms: v.duration_ms,
    }));
    if (videos.length === 0) throw new Error("没有可导出的文案");
    return invoke(command, { videos, outputPath: path });
  };

  return {
    videos: [],
    isProcessing: false,
    currentVideoId: null,
    concurrency: 2,

    setConcurrency: (value) => set({ concurrency: value }),

    // The chosen files show at once with their names; each one's details replace its
    // entry as soon as they are read, one call per file, several at a time.
    addVideos: async (paths) => {
      const entries = paths.map(readingEntry);
      queue.append(entries);
      const failed: { error?: unknown } = {};
      let read = 0;
      await inParallel(entries, readers(), async (entry) => {
        if ("error" in failed || !get().videos.some((v) => v.id === entry.id)) return;
        try {
          const infos = (await invoke("get_videos_info", { paths: [entry.path] })) ?? [];
          read += infos.length;
          set((state) => ({ videos: withDetails(state.videos, entry.id, infos) }));
        } catch (error) {
          failed.error ??= error;
        }
      });
      console.info(`[VideoStore] ${read} of ${paths.length} videos read`);
      if ("error" in failed) {
        // A failure (no FFmpeg) reads nothing more: the entries still being read go.
        const unread = new Set(entries.map((e) => e.id));
        set((state) => ({ videos: state.videos.filter((v) => !(v.reading && unread.has(v.id))) }));
        throw failed.error;
      }
    },

    removeVideo: queue.remove,
    clearVideos: () => queue.clear({ currentVideoId: null }),
    toggleExpanded: queue.toggle,

    processAllVideos: async () => {
      // A video run again starts from no stage, as a new one does.
      const sent = queue.markSent(isWaiting, { progress: 0, stage: "" }, { isProcessing: true });
      if (sent.length === 0) return null;
      try {
        const answer = await invoke("transcribe_videos_batch", {
          videos: sent.map(withoutThumbnail),
          maxConcurrent: get().concurrency,
        });
        queue.settle(new Map(answer.results.map((r) => [r.video_id, r])), (v, result) => {
          const failed = !!result.error;
          return {
            status: statusOfOutcome(!failed),
            progress: failed ? 0 : 100,
            transcript: result.transcript ?? null,
            error: result.error ?? null,
            duration_ms: result.duration_ms !== 0 ? result.duration_ms : v.duration_ms,
            // A video shown done by its report keeps the block as the user left it.
            expanded: v.status === "completed" ? v.expanded : !failed,
          };
        });
        return answer;
      } catch (error) {
        console.error("[VideoStore] 批量转写失败:", error);
        queue.failSent(sent, error);
        return null;
      } finally {
        set({ isProcessing: false, currentVideoId: null });
      }
    },

    setupProgressListener: queue.listenProgress,

    exportToDocx: exportTo("export_transcripts_to_docx"),
    exportToTxt: exportTo("export_transcripts_to_txt"),

    analyzeVideo: async (id) => {
      const video = get().videos.find((v) => v.id === id);
      if (!video?.transcript) return false;
      queue.mapEntries((v) => {
        if (v.id !== id) return v;
        const { analysisError: _dropped, ...rest } = v;
        return { ...rest, analysisStatus: "analyzing" };
      });
      try {
        const analysis = await invoke("analyze_content", { content: video.transcript });
        update(id, { analysisStatus: "completed", analysis });
        return true;
      } catch (error) {
        update(id, { analysisStatus: "failed", analysisError: errorText(error) });
        throw error;
      }
    },

    processVideo: async (id) => {
      const video = get().videos.find((v) => v.id === id);
      if (!video) return;
      set({ isProcessing: true, currentVideoId: id });
      update(id, { status: "processing", progress: 0 });
      try {
        const answer = await invoke("transcribe_video", { videoPath: video.path, videoId: id });
        update(id, { status: "completed", progress: 100, transcript: answer.text, expanded: true });
      } catch (error) {
        update(id, { status: "failed", error: errorText(error) });
      } finally {
        set({ isProcessing: false, currentVideoId: null });
      }
    },
  };
});
