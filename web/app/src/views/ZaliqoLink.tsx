import { useCallback, useEffect, useState } from "react";
import { invoke } from "../bridge/invoke";
import { useSubscription } from "../bridge/useSubscription";
import { AIChatModal } from "../components/ai/AIChatModal";
import { CircleAlert, FileText, Link, LoaderCircle, Play, RefreshCw } from "../components/icons";
import { WindowedList } from "../components/list/WindowedList";
import { Button } from "../components/ui/button";
import { Progress } from "../components/ui/progress";
import { toast } from "../components/ui/toastStore";
import { errorText } from "../lib/errorText";
import { joinPath } from "../lib/joinPath";
import { openInBrowser } from "../lib/webAddress";
import { useAppStore } from "../store/appStore";
import { isCancel, statusCounts } from "../store/entryStatus";
import { copyText } from "./shared/copyText";
import { CountTiles, EmptyState, PageHeader, ShareTextCard } from "./shared/LinkEntryParts";
import { findShareLinks } from "./shared/shareLinks";
import { exportFileName, exportRecords } from "./zaliqoLink/exportDocument";
import { LinkItemCard } from "./zaliqoLink/LinkItemCard";
import { useLinkStore, type LinkItem } from "./zaliqoLink/linkStore";

const copyLink = (text: string) => void copyText(text, "链接已复制到剪贴板");
const store = useLinkStore.getState;
const toggle = (id: string) => store().toggleExpanded(id);
const remove = (id: string) => store().removeLink(id);
const linkKey = (entry: LinkItem) => entry.id;

export function ZaliqoLink() {
  const links = useLinkStore((state) => state.links);
  const isProcessing = useLinkStore((state) => state.isProcessing);
  const progress = useLinkStore((state) => state.progress);
  const stats = useLinkStore((state) => state.stats);
  const zqMcpHealthy = useLinkStore((state) => state.zqMcpHealthy);
  const [input, setInput] = useState("");
  const [chat, setChat] = useState({ open: false, key: "", context: "", title: "" });

  useSubscription((isMounted) => store().setupProgressListener(isMounted));
  useEffect(() => {
    void store().checkServicesHealth();
  }, []);

  const linkCount = findShareLinks(input).length;
  const { completed: successCount, failed: failedCount } = statusCounts(links);

  const start = async () => {
    if (findShareLinks(input).length === 0) return;
    store().setLinks(input);
    try {
      const answer = await store().parseAllLinks();
      if (answer) toast({ title: "解析完成", description: `成功 ${answer.success} 个，失败 ${answer.failed} 个` });
    } catch (error) {
      // A cancel asked for on the task page is no failure: the entries say so themselves.
      if (!isCancel(error)) toast({ variant: "error", title: "解析失败", description: errorText(error) });
    }
  };

  const retry = async () => {
    try {
      await store().retryFailedLinks();
      toast({ title: "重试完成", description: "已重新解析失败的链接" });
    } catch (error) {
      if (!isCancel(error)) toast({ variant: "error", title: "重试失败", description: errorText(error) });
    }
  };

  const exportDocument = async () => {
    const entries = store().getSuccessfulLinks();
    const folder = useAppStore.getState().settings.defaultExportPath;
    if (!folder) {
      toast({ variant: "error", title: "未设置导出路径", description: "请在设置页配置默认导出路径" });
      return;
    }
    const outputPath = joinPath(folder, exportFileName(new Date()));
    try {
      await invoke("export_transcripts_to_docx", { videos: exportRecords(entries), outputPath });
      toast({ title: "导出成功", description: `文档已保存至: ${outputPath}` });
    } catch (error) {
      toast({ variant: "error", title: "导出失败", description: errorText(error) });
    }
  };

  // Stable, so that the cards render again only for their own changes.
  const chatAbout = useCallback(
    (entry: LinkItem) =>
      setChat({ open: true, key: entry.id, context: entry.transcript ?? "", title: entry.videoInfo?.title || "视频文案" }),
    [],
  );

  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 pb-6">
      <PageHeader title="Zaliqo链接文案提取" line="输入Zaliqo视频链接，批量提取视频文案" />

      {zqMcpHealthy === false && (
        <div data-banner="" className="flex items-center gap-3 rounded-xl border border-warning-200 bg-warning-50 px-4 py-3 text-[13px] text-warning-800">
          <CircleAlert className="h-4 w-4 shrink-0 text-warning-500" />
          <span className="flex-1">zq-mcp 服务未运行，请先启动服务后再进行链接解析</span>
          <Button variant="ghost" size="sm" className="text-warning-800 hover:bg-warning-100" onClick={() => void store().checkServicesHealth()}>
            <RefreshCw />
            重新检测
          </Button>
        </div>
      )}

      <ShareTextCard icon={Link} heading="输入链接" value={input} onChange={setInput} disabled={isProcessing}>
        <Button
          variant="outline"
          disabled={isProcessing}
          onClick={() => {
            setInput("");
            store().clearLinks();
          }}
        >
          清空
        </Button>
        <Button variant="primary" disabled={linkCount === 0 || isProcessing} onClick={() => void start()}>
          {isProcessing ? <LoaderCircle className="animate-spin" /> : <Play />}
          {isProcessing ? "解析中..." : "开始解析"}
        </Button>
      </ShareTextCard>

      {isProcessing && progress && (
        <section data-progress-panel="" className="rounded-2xl border border-ink-200 bg-surface p-4 shadow-sm">
          <div className="mb-2 flex items-center justify-between text-[13px]">
            <span className="text-ink-700">
              正在解析第 {progress.current} / {progress.total} 个链接
            </span>
            <span className="text-ink-500">
              成功 {progress.success} / 失败 {progress.failed}
            </span>
          </div>
          <Progress value={progress.total > 0 ? (progress.current / progress.total) * 100 : 0} className="h-2 bg-ink-100" />
        </section>
      )}

      {links.length > 0 ? (
        <section className="space-y-4">
          <div className="flex flex-wrap items-center justify-between gap-3">
            <h2 className="text-[15px] font-semibold text-ink-800">
              解析结果
              <span className="ml-1 text-[13px] font-normal text-ink-500">
                ({successCount}/{links.length} 成功)
              </span>
            </h2>
            <div className="flex items-center gap-2">
              {failedCount > 0 && (
                <Button variant="outline" size="sm" disabled={isProcessing} onClick={() => void retry()}>
                  <RefreshCw />
                  重试失败 ({failedCount})
                </Button>
              )}
              {successCount > 0 && (
                <Button size="sm" disabled={isProcessing} onClick={() => void exportDocument()}>
                  <FileText />
                  导出文档
                </Button>
              )}
            </div>
          </div>
          {stats && (
            <CountTiles
              tiles={[
                { label: "总计", value: stats.total },
                { label: "成功", value: stats.success, tone: "success" },
                { label: "失败", value: stats.failed, tone: "danger" },
              ]}
            />
          )}
          <WindowedList
            name="links"
            items={links}
            itemKey={linkKey}
            estimateSize={70}
            gap={12}
            renderItem={(entry) => (
              <LinkItemCard
                entry={entry}
                onToggle={toggle}
                onRemove={remove}
                onCopy={copyLink}
                onOpen={openInBrowser}
                onChat={chatAbout}
              />
            )}
          />
        </section>
      ) : (
        <EmptyState icon={Link} line="输入Zaliqo链接开始提取文案" />
      )}

      <AIChatModal
        isOpen={chat.open}
        onClose={() => setChat((current) => ({ ...current, open: false }))}
        conversationKey={chat.key}
        initialContext={chat.context}
        title={chat.title}
      />
    </div>
  );
}
