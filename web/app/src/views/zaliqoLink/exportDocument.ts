import type { LinkItem } from "./linkStore";

const twoDigits = (value: number) => String(value).padStart(2, "0");

// "Zaliqo文案提取_YYYYMMDD_HHMM.docx" in local time.
export function exportFileName(now: Date): string {
  const date = `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}`;
  const time = `${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}`;
  return `Zaliqo文案提取_${date}_${time}.docx`;
}

// One export record per entry; a missing title falls back to the link.
export function exportRecords(entries: readonly LinkItem[]) {
  return entries.map((entry) => ({
    video_id: entry.id,
    video_name: entry.videoInfo?.title || entry.url,
    transcript: entry.transcript ?? "",
    error: null,
    duration_ms: (entry.videoInfo?.duration ?? 0) * 1000,
  }));
}
