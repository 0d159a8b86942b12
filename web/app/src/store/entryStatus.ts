// Where an entry of a work list (links, downloads, local videos) stands. Each back
// end's answer and event speaks its own words; they are read into these here.
export type EntryStatus = "pending" | "processing" | "completed" | "failed";

// A result that says whether its work succeeded.
export function statusOfOutcome(succeeded: boolean): EntryStatus {
  return succeeded ? "completed" : "failed";
}

// A progress report's status text: anything but an end is still under way.
export function statusOfReport(status: string): EntryStatus {
  return status === "completed" || status === "failed" ? status : "processing";
}

export type StatusCounts = Record<EntryStatus, number>;

// How many entries stand at each status, in one pass.
export function statusCounts(entries: readonly { status: EntryStatus }[]): StatusCounts {
  const counts: StatusCounts = { pending: 0, processing: 0, completed: 0, failed: 0 };
  for (const entry of entries) counts[entry.status] += 1;
  return counts;
}
