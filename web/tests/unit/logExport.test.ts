import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  logCopyText,
  logExportName,
  logExportText,
  shownEntries,
  type LogFilter,
} from "../../app/src/views/settings/logExport";

const ENTRIES = [
  { timestamp: "2026-01-01T16:29:58.123456Z", level: "ERROR", message: "下载失败" },
  { timestamp: "2026-01-01T16:29:57Z", level: "warn", message: "小写级别" },
  { timestamp: "昨天", level: "INFO", message: "无法读出时间的行" },
];

// 00:30 on 2 January in Shanghai (UTC+8) is 16:30 on 1 January in UTC.
const JUST_AFTER_LOCAL_MIDNIGHT = new Date(Date.UTC(2026, 0, 1, 16, 30, 5));

describe("log export", () => {
  let zone: string | undefined;
  beforeAll(() => {
    zone = process.env.TZ;
    process.env.TZ = "Asia/Shanghai";
  });
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it("names the file by the UTC date while the header shows local time", () => {
    expect(logExportName(JUST_AFTER_LOCAL_MIDNIGHT)).toBe("pelmora-logs-2026-01-01.txt");
    const text = logExportText(ENTRIES, "all", JUST_AFTER_LOCAL_MIDNIGHT);
    expect(text).toBe(
      "=== Pelmora日志导出 ===\n" +
        "导出时间: 2026/1/2 00:30:05\n" +
        "筛选级别: 全部\n" +
        "日志数量: 3\n" +
        "\n" +
        "2026-01-01T16:29:58.123456Z [ERROR] 下载失败\n" +
        "2026-01-01T16:29:57Z [warn] 小写级别\n" +
        "昨天 [INFO] 无法读出时间的行",
    );
    expect(text.endsWith("\n")).toBe(false);
    expect(text.includes("\r")).toBe(false);
    expect(new TextEncoder().encode(text).subarray(0, 3)).not.toEqual(new Uint8Array([0xef, 0xbb, 0xbf]));
  });

  it.each<[LogFilter, string, number]>([
    ["all", "全部", 3],
    ["error", "ERROR", 1],
    ["warn", "WARN", 1],
    ["debug", "DEBUG", 0],
  ])("filter %s: header %s over the %i shown entries", (filter, label, count) => {
    const shown = shownEntries(ENTRIES, filter);
    expect(shown).toHaveLength(count);
    const lines = logExportText(shown, filter, JUST_AFTER_LOCAL_MIDNIGHT).split("\n");
    expect(lines.slice(2, 5)).toEqual([`筛选级别: ${label}`, `日志数量: ${count}`, ""]);
    expect(lines).toHaveLength(5 + count);
  });

  it("copies the shown entries without a header", () => {
    expect(logCopyText(shownEntries(ENTRIES, "warn"))).toBe("2026-01-01T16:29:57Z [warn] 小写级别");
    expect(logCopyText([])).toBe("");
  });
});
