import type { LogEntry } from "../../bridge/wire";
import { dateText } from "../../lib/dateText";

export type LogFilter = "all" | "debug" | "info" | "warn" | "error";

export function shownEntries(entries: readonly LogEntry[], filter: LogFilter): LogEntry[] {
  return filter === "all" ? [...entries] : entries.filter((entry) => entry.level.toLowerCase() === filter);
}

function entryLine(entry: LogEntry): string {
  return `${entry.timestamp} [${entry.level}] ${entry.message}`;
}

// The entries as the clipboard gets them: one line each, no header.
export function logCopyText(entries: readonly LogEntry[]): string {
  return entries.map(entryLine).join("\n");
}

// The export file: four header lines, an empty line, then the entries; LF between
// lines and none after the last. The export time is local.
export function logExportText(entries: readonly LogEntry[], filter: LogFilter, now: Date): string {
  return [
    "=== Pelmora日志导出 ===",
    `导出时间: ${dateText(now)}`,
    `筛选级别: ${filter === "all" ? "全部" : filter.toUpperCase()}`,
    `日志数量: ${entries.length}`,
    "",
    ...entries.map(entryLine),
  ].join("\n");
}

// Named by the UTC date, which differs from the local one around midnight.
export function logExportName(now: Date): string {
  return `pelmora-logs-${now.toISOString().slice(0, 10)}.txt`;
}
