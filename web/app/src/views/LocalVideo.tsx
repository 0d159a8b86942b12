import { Layers } from "lucide-react";
import { useCallback, useState } from "react";
import { open, save } from "../bridge/dialog";
import type { SaveDialogOptions } from "../bridge/wire";
import { useSubscription } from "../bridge/useSubscription";
import { AIChatModal } from "../components/ai/AIChatModal";
import { Download, LoaderCircle, MessageCircle, Play, Trash2 } from "../components/icons";
import { WindowedList } from "../components/list/WindowedList";
import { Button } from "../components/ui/button";
import { toast } from "../components/ui/toastStore";
import { errorMessage, errorText } from "../lib/errorText";
import { joinPath } from "../lib/joinPath";
import { useAppStore } from "../store/appStore";
import { allVideosContext, allVideosTitle } from "./localVideo/chatContext";
import { DropZone } from "./localVideo/DropZone";
import { VideoCard } from "./localVideo/VideoCard";
import { MAX_FILES, VIDEO_EXTENSIONS } from "./localVideo/videoFiles";
import { finishedVideos, isWaiting, useVideoStore, type QueuedVideo } from "./localVideo/videoStore";
import { copyText } from "./shared/copyText";

const CONCURRENCY_CHOICES: [number, string][] = [
  [1, "串行处理"],
  [2, "2线程并行"],
  [3, "3线程并行"],
  [4, "4线程极速"],
];

// Each export's save dialog: its title names what is saved; the file is named, and
// placed in the default export folder when there is one (else the dialog picks a folder).
const EXPORTS = {
  docx: {
    options: { title: "导出视频文案为 Word 文档", filters: [{ name: "Word 文档", extensions: ["docx"] }] },
    name: "视频文案.docx",
    done: "文案已导出到 Word 文档",
  },
  txt: {
    options: { title: "导出视频文案为文本文件", filters: [{ name: "文本文件", extensions: ["txt"] }] },
    name: "视频文案.txt",
    done: "文案已导出到文本文件",
  },
} satisfies Record<string, { options: SaveDialogOptions; name: string; done: string }>;

interface ChatState {
  open: boolean;
  context: string;
  title: string;
  // The video whose report the dialog may switch to; none for the all-videos chat.
  targetId: string | null;
}

const closedChat: ChatState = { open: false, context: "", title: "", targetId: null };

const store = useVideoStore.getState;
const toggle = (id: string) => store().toggleExpanded(id);
const remove = (id: string) => store().removeVideo(id);
const copyTranscript = (video: QueuedVideo) => void copyText(video.transcript ?? "", "文案已复制到剪贴板");
const videoKey = (video: QueuedVideo) => video.id;

export function LocalVideo() {
  const videos = useVideoStore((state) => state.videos);
  const isProcessing = useVideoStore((state) => state.isProcessing);
  const concurrency = useVideoStore((state) => state.concurrency);
  const [analyzingId, setAnalyzingId] = useState<string | null>(null);
  const [chat, setChat] = useState<ChatState>(closedChat);

  useSubscription((isMounted) => store().setupProgressListener(isMounted));

  const pendingCount = videos.filter(isWaiting).length;
  const anyCompleted = videos.some((v) => v.status === "completed");

  const chooseVideos = async () => {
    const waiting = toast({ title: "正在打开文件选择...", description: "请稍候" });
    try {
      const choosing = open({ multiple: true, filters: [{ name: "视频文件", extensions: VIDEO_EXTENSIONS }] });
      // The wait is over once the dialog answers, whatever it answers.
      const answer = await choosing.finally(waiting.dismiss);
      if (answer === null) return;
      const paths = Array.isArray(answer) ? answer : [answer];
      if (paths.length === 0) return;
      if (paths.length > MAX_FILES) {
        toast({ variant: "warning", title: "文件数量超限", description: `最多支持 ${MAX_FILES} 个文件` });
      }
      await store().addVideos(paths.slice(0, MAX_FILES));
    } catch (error) {
      console.error("[LocalVideo] 选择文件失败:", error);
      toast({ variant: "error", title: "选择文件失败", description: `错误: ${errorMessage(error)}` });
    }
  };

  const processAll = async () => {
    const answer = await store().processAllVideos();
    if (!answer) return;
    toast({
      variant: answer.failed > 0 ? "warning" : undefined,
      title: "处理完成",
      description: `成功 ${answer.completed}，失败 ${answer.failed}`,
    });
  };

  // Stable, so that the cards they are given to render again only for their own changes.
  const analyze = useCallback(async (id: string) => {
    setAnalyzingId(id);
    try {
      if (await store().analyzeVideo(id)) toast({ title: "分析完成", description: "AI 已完成结构分析" });
    } catch (error) {
      toast({ variant: "error", title: "分析失败", description: errorText(error) });
    } finally {
      // A later analysis of another entry keeps its label.
      setAnalyzingId((current) => (current === id ? null : current));
    }
  }, []);
  const analyzeEntry = useCallback((id: string) => void analyze(id), [analyze]);

  const chatAbout = useCallback((video: QueuedVideo) => {
    if (!video.transcript) {
      toast({ variant: "warning", title: "无法对话", description: "请先等待文案提取完成" });
      return;
    }
    setChat({ open: true, context: video.transcript, title: video.name || "视频文案", targetId: video.id });
  }, []);

  const chatAboutAll = () => {
    const finished = finishedVideos(videos);
    if (finished.length === 0) {
      toast({ variant: "warning", title: "无法对话", description: "没有已完成的视频文案" });
      return;
    }
    setChat({ open: true, context: allVideosContext(finished), title: allVideosTitle(finished.length), targetId: null });
  };

  const exportAs = async (format: keyof typeof EXPORTS) => {
    const { options, name, done } = EXPORTS[format];
    const folder = useAppStore.getState().settings.defaultExportPath;
    try {
      const path = await save({ ...options, defaultPath: folder ? joinPath(folder, name) : name });
      if (path === null) return;
      await (format === "docx" ? store().exportToDocx(path) : store().exportToTxt(path));
      toast({ title: "导出成功", description: done });
    } catch (error) {
      toast({ variant: "error", title: "导出失败", description: errorText(error) });
    }
  };

  const targetId = chat.targetId;

  return (
    <div className="mx-auto w-full max-w-5xl animate-enter space-y-6 pb-6">
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight text-ink-900">本地视频</h1>
          <p className="mt-1 text-[13px] text-ink-500">批量提取视频文案，并进行 AI 深度分析</p>
        </div>
        {(videos.length > 0 || isProcessing) && (
          <div className="flex items-center gap-3">
            <label className="flex h-10 items-center gap-2 rounded-lg border border-ink-200 bg-surface pl-3 pr-2 text-[13px] text-ink-700 shadow-sm">
              <Layers className="h-4 w-4 text-ink-400" />
              <select
                aria-label="并发数"
                value={concurrency}
                disabled={isProcessing}
                onChange={(event) => store().setConcurrency(Number(event.target.value))}
                className="h-full cursor-pointer bg-transparent pr-1 focus:outline-none disabled:cursor-not-allowed disabled:opacity-50"
              >
                {CONCURRENCY_CHOICES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <Button size="lg" disabled={isProcessing || pendingCount === 0} onClick={() => void processAll()}>
              {isProcessing ? <LoaderCircle className="animate-spin" /> : <Play />}
              {isProcessing ? "处理中..." : `开始提取 (${pendingCount})`}
            </Button>
          </div>
        )}
      </header>

      <DropZone tall={videos.length === 0} onChoose={() => void chooseVideos()} />

      {videos.length > 0 && (
        <section className="space-y-3">
          <div className="flex flex-wrap items-center justify-between gap-3">
            <h2 className="text-[13px] font-semibold text-ink-700">处理队列 ({videos.length})</h2>
            <div className="flex items-center gap-2">
              {anyCompleted && (
                <>
                  <Button variant="outline" size="sm" disabled={isProcessing} onClick={chatAboutAll}>
                    <MessageCircle />
                    全库AI分析
                  </Button>
                  <Button variant="outline" size="sm" disabled={isProcessing} onClick={() => void exportAs("docx")}>
                    <Download />
                    Word
                  </Button>
                  <Button variant="outline" size="sm" disabled={isProcessing} onClick={() => void exportAs("txt")}>
                    <Download />
                    TXT
                  </Button>
                </>
              )}
              <Button variant="ghost" size="sm" disabled={isProcessing} onClick={() => store().clearVideos()}>
                <Trash2 />
                清空
              </Button>
            </div>
          </div>
          <WindowedList
            name="videos"
            items={videos}
            itemKey={videoKey}
            estimateSize={82}
            gap={12}
            renderItem={(video) => (
              <VideoCard
                video={video}
                isProcessing={isProcessing}
                analyzing={analyzingId === video.id}
                onToggle={toggle}
                onRemove={remove}
                onCopy={copyTranscript}
                onChat={chatAbout}
                onAnalyze={analyzeEntry}
              />
            )}
          />
        </section>
      )}

      <AIChatModal
        isOpen={chat.open}
        onClose={() => setChat((current) => ({ ...current, open: false }))}
        conversationKey={targetId === null ? "library" : `video:${targetId}`}
        initialContext={chat.context}
        title={chat.title}
        onAnalyze={targetId === null ? undefined : () => void analyze(targetId)}
      />
    </div>
  );
}
