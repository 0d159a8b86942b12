// Where an entry of a work list (links, downloads, local videos) stands. Each back
// end's answer and event speaks its own words; they are read into these here.
// "cancelled": a cancel stopped it before it ended; like "pending", it waits to run again.
export type EntryStatus = "pending" | "processing" | "completed" | "failed" | "cancelled";

// What the back end answers, and reports as an entry's error, for a job that was cancelled.
export const CANCELLED_TEXT = "任务已取消";

export function isCancel(error: unknown): boolean {
  return error === CANCELLED_TEXT;
}

// Entries a run takes: never run, or stopped by a cancel.
export function waitsToRun(status: EntryStatus): boolean {
  return status === "pending" || status === "cancelled";
}

// A result that says whether its work succeeded.
export function statusOfOutcome(succeeded: boolean): EntryStatus {
  return succeeded ? "completed" : "failed";
}

// A progress report's status text (and its error): anything but an end is still
// under way, and a failure that is a cancel is no failure.
export function statusOfReport(status: string, error?: string | null): EntryStatus {
  if (status === "failed" && isCancel(error)) return "cancelled";
  return status === "completed" || status === "failed" ? status : "processing";
}

export type StatusCounts = Record<EntryStatus, number>;

// How many entries stand at each status, in one pass.
export function statusCounts(entries: readonly { status: EntryStatus }[]): StatusCounts {
  const counts: StatusCounts = { pending: 0, processing: 0, completed: 0, failed: 0, cancelled: 0 };
  for (const entry of entries) counts[entry.status] += 1;
  return counts;
}
