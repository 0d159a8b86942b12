import { invoke, listen, type UnlistenFn } from "../../bridge/invoke";
import type { AnalysisResult } from "../../components/ai/analysis";
import { errorText } from "../../lib/errorText";
import { createStore } from "../../store/createStore";

// A local video file as the back end describes it.
export interface VideoInfo {
  id: string;
  path: string;
  name: string;
  duration_ms: number;
  duration_str: string;
  size_bytes: number;
  size_str: string;
  width: number;
  height: number;
  thumbnail: string | null;
}

export type VideoStatus = "pending" | "processing" | "completed" | "failed";

export interface QueuedVideo extends VideoInfo {
  status: VideoStatus;
  progress: number;
  stage: string;
  expanded: boolean;
  transcript?: string | null;
  error?: string | null;
  analysis?: AnalysisResult;
  analysisStatus?: "analyzing" | "completed" | "failed";
  analysisError?: string;
}

export interface TranscriptItem {
  video_id: string;
  video_name: string;
  transcript: string | null;
  error: string | null;
  duration_ms: number;
}

export interface BatchTranscription {
  total: number;
  completed: number;
  failed: number;
  results: TranscriptItem[];
}

export interface VideoProgress {
  video_id: string;
  stage: string;
  progress: number;
  message?: string | null;
}

export const VIDEO_PROGRESS_EVENT = "video-process-progress";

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

// The finished transcripts, in queue order; entries without text are left out.
export function finishedVideos(videos: readonly QueuedVideo[]): QueuedVideo[] {
  return videos.filter((v) => v.status === "completed" && !!v.transcript);
}

// The entry as the back end takes it: every field but the thumbnail.
function withoutThumbnail({ thumbnail: _thumbnail, ...rest }: QueuedVideo): Omit<QueuedVideo, "thumbnail"> {
  return rest;
}

export const useVideoStore = createStore<VideoState>()((set, get) => {
  // Changes go to the latest state, so answers and events arriving in any order keep each other's fields.
  const update = (id: string, changes: Partial<QueuedVideo>) =>
    set((state) => ({ videos: state.videos.map((v) => (v.id === id ? { ...v, ...changes } : v)) }));

  const exportTo = (command: string) => async (path: string) => {
    const videos = finishedVideos(get().videos).map((v) => ({
      video_id: v.id,
      video_name: v.name,
      transcript: v.transcript,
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

    addVideos: async (paths) => {
      const infos = await invoke<VideoInfo[]>("get_videos_info", { paths });
      console.info(`[VideoStore] ${infos.length} of ${paths.length} videos read`);
      const added: QueuedVideo[] = infos.map((info) => ({ ...info, status: "pending", progress: 0, stage: "", expanded: false }));
      set((state) => ({ videos: [...state.videos, ...added] }));
    },

    removeVideo: (id) => set((state) => ({ videos: state.videos.filter((v) => v.id !== id) })),

    clearVideos: () => set({ videos: [], currentVideoId: null }),

    toggleExpanded: (id) =>
      set((state) => ({ videos: state.videos.map((v) => (v.id === id ? { ...v, expanded: !v.expanded } : v)) })),

    processAllVideos: async () => {
      const ids = new Set(get().videos.filter((v) => v.status === "pending").map((v) => v.id));
      if (ids.size === 0) return null;
      set((state) => ({
        isProcessing: true,
        videos: state.videos.map((v) => (ids.has(v.id) ? { ...v, status: "processing", progress: 0 } : v)),
      }));
      const batch = get().videos.filter((v) => ids.has(v.id)).map(withoutThumbnail);
      try {
        const answer = await invoke<BatchTranscription>("transcribe_videos_batch", {
          videos: batch,
          maxConcurrent: get().concurrency,
        });
        const results = new Map(answer.results.map((r) => [r.video_id, r]));
        set((state) => ({
          videos: state.videos.map((v) => {
            const result = results.get(v.id);
            if (!result) return v;
            const failed = !!result.error;
            return {
              ...v,
              status: failed ? "failed" : "completed",
              progress: failed ? 0 : 100,
              transcript: result.transcript ?? null,
              error: result.error ?? null,
              duration_ms: result.duration_ms !== 0 ? result.duration_ms : v.duration_ms,
              expanded: !failed,
            };
          }),
        }));
        return answer;
      } catch (error) {
        console.error("[VideoStore] 批量转写失败:", error);
        set((state) => ({
          videos: state.videos.map((v) =>
            v.status === "processing" ? { ...v, status: "failed", error: errorText(error) } : v,
          ),
        }));
        return null;
      } finally {
        set({ isProcessing: false, currentVideoId: null });
      }
    },

    setupProgressListener: (active = () => true) =>
      listen<VideoProgress>(VIDEO_PROGRESS_EVENT, ({ payload }) => {
        if (active()) update(payload.video_id, { stage: payload.stage, progress: payload.progress * 100 });
      }),

    exportToDocx: exportTo("export_transcripts_to_docx"),
    exportToTxt: exportTo("export_transcripts_to_txt"),

    analyzeVideo: async (id) => {
      const video = get().videos.find((v) => v.id === id);
      if (!video?.transcript) return false;
      set((state) => ({
        videos: state.videos.map((v) => {
          if (v.id !== id) return v;
          const { analysisError: _dropped, ...rest } = v;
          return { ...rest, analysisStatus: "analyzing" };
        }),
      }));
      try {
        const analysis = await invoke<AnalysisResult>("analyze_content", { content: video.transcript });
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
        const answer = await invoke<{ text: string }>("transcribe_video", { videoPath: video.path, videoId: id });
        update(id, { status: "completed", progress: 100, transcript: answer.text, expanded: true });
      } catch (error) {
        update(id, { status: "failed", error: errorText(error) });
      } finally {
        set({ isProcessing: false, currentVideoId: null });
      }
    },
  };
});
