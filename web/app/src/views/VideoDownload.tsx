import { useEffect, useState } from "react";
import { useSubscription } from "../bridge/useSubscription";
import { Download, LoaderCircle, Play, RefreshCw, Trash2 } from "../components/icons";
import { WindowedList } from "../components/list/WindowedList";
import { Button } from "../components/ui/button";
import { toast } from "../components/ui/toastStore";
import { errorText } from "../lib/errorText";
import { useAppStore } from "../store/appStore";
import { isCancel, statusCounts } from "../store/entryStatus";
import { CountTiles, EmptyState, PageHeader, ShareTextCard } from "./shared/LinkEntryParts";
import { findShareLinks } from "./shared/shareLinks";
import { DownloadItemCard } from "./videoDownload/DownloadItemCard";
import { useDownloadStore, type DownloadItem } from "./videoDownload/downloadStore";

const store = useDownloadStore.getState;
const start = (id: string) => void store().startDownload(id);
const remove = (id: string) => store().removeDownload(id);
const downloadKey = (entry: DownloadItem) => entry.id;
const downloadCard = (entry: DownloadItem) => <DownloadItemCard entry={entry} onStart={start} onRemove={remove} />;

const noFolder = () =>
  toast({ variant: "error", title: "未设置导出路径", description: "请在设置页配置默认导出路径" });

export function VideoDownload() {
  const downloads = useDownloadStore((state) => state.downloads);
  const isDownloading = useDownloadStore((state) => state.isDownloading);
  const exportPath = useAppStore((state) => state.settings.defaultExportPath);
  const [input, setInput] = useState("");

  // New entries go to the default export folder; an empty one keeps the last folder.
  useEffect(() => {
    if (exportPath) store().setSavePath(exportPath);
  }, [exportPath]);
  useSubscription((isMounted) => store().setupProgressListener(isMounted));

  const linkCount = findShareLinks(input).length;
  const counts = statusCounts(downloads);
  const { completed: completedCount, failed: failedCount } = counts;
  // Entries a cancel stopped wait to run again, like those never run.
  const pendingCount = counts.pending + counts.cancelled;

  const add = () => {
    const links = findShareLinks(input);
    if (links.length === 0) return;
    if (!store().addDownloads(links)) return noFolder();
    setInput("");
    toast({ title: "已添加下载任务", description: `添加了 ${links.length} 个下载任务` });
  };

  const startAll = async () => {
    try {
      const answer = await store().startBatchDownload();
      if (answer) toast({ title: "下载完成", description: `成功 ${answer.completed} 个，失败 ${answer.failed} 个` });
    } catch (error) {
      // A cancel asked for on the task page is no failure: the entries say so themselves.
      if (!isCancel(error)) toast({ variant: "error", title: "下载失败", description: errorText(error) });
    }
  };

  const retryFailed = () => {
    const failed = store().getFailedDownloads();
    if (store().savePath === "") return noFolder();
    failed.forEach((entry) => store().removeDownload(entry.id));
    store().addDownloads(failed.map((entry) => entry.url));
    toast({ title: "已重新添加失败任务", description: `重新添加了 ${failed.length} 个任务` });
  };

  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 pb-6">
      <PageHeader title="视频下载" line="批量下载Zaliqo无水印视频" />

      <ShareTextCard icon={Download} heading="添加下载" value={input} onChange={setInput} disabled={isDownloading}>
        <Button variant="outline" disabled={isDownloading} onClick={() => setInput("")}>
          清空
        </Button>
        <Button variant="primary" disabled={linkCount === 0 || isDownloading} onClick={add}>
          <Download />
          添加到下载列表
        </Button>
      </ShareTextCard>

      {downloads.length > 0 ? (
        <section className="space-y-4">
          <div className="flex flex-wrap items-center justify-between gap-3">
            <h2 className="text-[15px] font-semibold text-ink-800">
              下载列表
              <span className="ml-1 text-[13px] font-normal text-ink-500">
                ({completedCount}/{downloads.length} 完成)
              </span>
            </h2>
            <div className="flex items-center gap-2">
              {failedCount > 0 && (
                <Button variant="outline" size="sm" disabled={isDownloading} onClick={retryFailed}>
                  <RefreshCw />
                  重试失败 ({failedCount})
                </Button>
              )}
              <Button variant="outline" size="sm" disabled={isDownloading} onClick={() => store().clearDownloads()}>
                <Trash2 />
                清空列表
              </Button>
              <Button variant="primary" size="sm" disabled={isDownloading || pendingCount === 0} onClick={() => void startAll()}>
                {isDownloading ? <LoaderCircle className="animate-spin" /> : <Play />}
                {isDownloading ? "下载中..." : "开始下载"}
              </Button>
            </div>
          </div>
          <CountTiles
            tiles={[
              { label: "总计", value: downloads.length },
              { label: "完成", value: completedCount, tone: "success" },
              { label: "失败", value: failedCount, tone: "danger" },
            ]}
          />
          <WindowedList
            name="downloads"
            items={downloads}
            itemKey={downloadKey}
            estimateSize={74}
            gap={12}
            renderItem={downloadCard}
          />
        </section>
      ) : (
        <EmptyState icon={Download} line="添加视频链接开始下载" />
      )}
    </div>
  );
}
