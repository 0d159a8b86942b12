import { FileText } from "lucide-react";
import { useState } from "react";
import { invoke } from "../../bridge/invoke";
import { saveTextDownload } from "../../bridge/saveTextDownload";
import { ChevronDown, Copy, Download, FolderOpen, LoaderCircle, RefreshCw } from "../../components/icons";
import { Button } from "../../components/ui/button";
import { toast } from "../../components/ui/toastStore";
import { cn } from "../../lib/cn";
import { dateText } from "../../lib/dateText";
import type { LogEntry } from "../../bridge/wire";
import {
  logCopyText,
  logExportName,
  logExportText,
  shownEntries,
  type LogFilter,
} from "./logExport";
import { SettingsCard, SettingsSection } from "./SettingsSection";

const FILTERS: { value: LogFilter; label: string }[] = [
  { value: "all", label: "全部级别" },
  { value: "debug", label: "DEBUG" },
  { value: "info", label: "INFO" },
  { value: "warn", label: "WARN" },
  { value: "error", label: "ERROR" },
];

const badgeLooks: Record<string, string> = {
  ERROR: "bg-danger-100 text-danger-700",
  WARN: "bg-warning-100 text-warning-700",
  INFO: "bg-brand-100 text-brand-700",
  DEBUG: "bg-ink-100 text-ink-600",
};

function LogRow({ entry }: { entry: LogEntry }) {
  return (
    <div className="flex items-start gap-2 rounded px-2 py-1 font-mono text-xs hover:bg-ink-50">
      <span className="shrink-0 text-ink-400">{dateText(entry.timestamp, "time")}</span>
      <span className={cn("shrink-0 rounded px-1.5 text-[10px] font-semibold leading-4", badgeLooks[entry.level])}>
        {entry.level}
      </span>
      <span className="min-w-0 break-all text-ink-700">{entry.message}</span>
    </div>
  );
}

// The newest log lines on demand: no timer, no event.
export function LogPanel() {
  const [entries, setEntries] = useState<LogEntry[]>([]);
  const [filter, setFilter] = useState<LogFilter>("all");
  const [panelOpen, setPanelOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const shown = shownEntries(entries, filter);

  const load = async (level: LogFilter) => {
    setLoading(true);
    try {
      const answer = await invoke("get_logs", { limit: 100, level: level === "all" ? null : level });
      setEntries(answer ?? []);
    } catch (failure) {
      console.error("加载日志失败:", failure);
    } finally {
      setLoading(false);
    }
  };

  // While closed the held entries are only filtered anew.
  const changeFilter = (level: LogFilter) => {
    setFilter(level);
    if (panelOpen) void load(level);
  };

  const togglePanel = () => {
    if (!panelOpen) void load(filter);
    setPanelOpen(!panelOpen);
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(logCopyText(shown));
    } catch {
      toast({ variant: "error", title: "复制失败", description: "无法访问剪贴板" });
      return;
    }
    toast({ title: "复制成功", description: "日志已复制到剪贴板" });
  };

  // Confirmed only once the host reports the file written.
  const exportLogs = async () => {
    const now = new Date();
    try {
      await saveTextDownload(logExportName(now), logExportText(shown, filter, now));
    } catch (failure) {
      toast({ variant: "error", title: "导出失败", description: String(failure) });
      return;
    }
    toast({ title: "导出成功", description: "日志文件已下载" });
  };

  const openFolder = async () => {
    try {
      await invoke("open_logs_dir");
    } catch (failure) {
      toast({ variant: "error", title: "打开失败", description: String(failure) });
    }
  };

  return (
    <SettingsSection icon={FileText} colour="warning" title="日志查看" description="查看应用运行日志">
      <SettingsCard>
        <div className="flex items-center justify-between gap-3 p-4">
          <div className="flex items-center gap-3">
            <select
              aria-label="日志级别"
              value={filter}
              onChange={(event) => changeFilter(event.target.value as LogFilter)}
              className="h-8 rounded-md border border-ink-200 bg-surface px-2 text-xs text-ink-700 focus:border-action focus:outline-none"
            >
              {FILTERS.map(({ value, label }) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
            <span data-log-count="" className="text-xs text-ink-400">
              {shown.length} 条
            </span>
          </div>
          <div className="flex items-center gap-1.5">
            <Button variant="outline" size="sm" disabled={loading} onClick={() => void load(filter)}>
              <RefreshCw className={cn(loading && "animate-spin")} />
              刷新
            </Button>
            <Button variant="outline" size="sm" disabled={shown.length === 0} onClick={() => void copy()}>
              <Copy />
              复制
            </Button>
            <Button variant="outline" size="sm" disabled={shown.length === 0} onClick={() => void exportLogs()}>
              <Download />
              导出
            </Button>
            <Button variant="outline" size="sm" onClick={() => void openFolder()}>
              <FolderOpen />
              目录
            </Button>
            <Button variant="outline" size="sm" aria-expanded={panelOpen} onClick={togglePanel}>
              <ChevronDown className={cn("transition-transform", panelOpen && "rotate-180")} />
              {panelOpen ? "收起" : "展开"}
            </Button>
          </div>
        </div>
        {panelOpen && (
          <div data-log-panel="" className="max-h-64 overflow-auto p-2">
            {loading ? (
              <p className="flex items-center justify-center gap-2 py-8 text-xs text-ink-400">
                <LoaderCircle className="h-4 w-4 animate-spin" />
                加载日志...
              </p>
            ) : shown.length === 0 ? (
              <p className="py-8 text-center text-xs text-ink-400">暂无日志记录</p>
            ) : (
              shown.map((entry, index) => <LogRow key={index} entry={entry} />)
            )}
          </div>
        )}
      </SettingsCard>
    </SettingsSection>
  );
}
