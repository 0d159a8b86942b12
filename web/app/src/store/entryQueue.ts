import { listen, type UnlistenFn } from "../bridge/invoke";
import type { EventName, Events } from "../bridge/wire";
import { errorText } from "../lib/errorText";
import { flushingFirst, frameBatch, lastByKey } from "../lib/frameBatch";
import { isCancel, type EntryStatus } from "./entryStatus";

// One entry of a work list: a link to parse, a video to download or to transcribe.
export interface QueueEntry {
  id: string;
  status: EntryStatus;
  expanded?: boolean;
  error?: string | null;
  // How the entry's work ended, as its progress report told while the command for
  // it still ran; the command's answer settles the entry later.
  reportedEnd?: ReportedEnd;
}

export interface ReportedEnd {
  status: "completed" | "failed";
  error?: string | null;
}

export type StateChange<S> = Partial<S> | ((state: S) => Partial<S>);
export type SetState<S> = (change: StateChange<S>) => void;

export interface EntryQueueOptions<S, E, V extends EventName> {
  // The store's list member, read and written.
  read: (state: S) => E[];
  write: (entries: E[]) => Partial<S>;
  // The event that reports progress, and what one frame's reports change.
  progressEvent: V;
  onProgress: (state: S, reports: Events[V][]) => Partial<S>;
}

// The lifecycle that the work lists share. Every change goes to the store's latest
// state, so answers and events arriving in any order keep each other's fields, and
// an entry removed meanwhile stays removed.
export interface EntryQueue<S, E extends QueueEntry> {
  // The store's `set`, applying first the reports still waiting for their frame, so
  // an answer never lands before a report that arrived earlier.
  set: SetState<S>;
  // Each entry as `change` answers it; one answered unchanged keeps its object.
  mapEntries(change: (entry: E) => E, also?: Partial<S>): void;
  append(entries: readonly E[], also?: Partial<S>): void;
  update(id: string, changes: Partial<E>): void;
  remove(id: string): void;
  clear(also?: Partial<S>): void;
  toggle(id: string): void;
  // Marks the entries `take` chooses as under way, in one change with `also`, and
  // answers them as marked, in list order (none: nothing changes).
  markSent(take: (entry: E) => boolean, changes?: Partial<E>, also?: Partial<S>): E[];
  // Each entry that has a result takes its changes; the others stay as they are.
  settle<R>(results: ReadonlyMap<string, R>, changesOf: (entry: E, result: R) => Partial<E>, also?: Partial<S>): void;
  // The command for the sent entries failed as a whole: those whose work had ended
  // by their reports keep that end; those still under way, or that never ran, fail
  // with its text. A cancel is no failure: they are "cancelled", waiting to run again,
  // and so are those whose report was the cancel itself.
  failSent(sent: readonly E[], error: unknown, changes?: Partial<E>): void;
  ofStatus(status: EntryStatus): E[];
  // Reports are dropped while `active` says no (a view that has gone).
  listenProgress(active?: () => boolean): Promise<UnlistenFn>;
}

export function entryQueue<S, E extends QueueEntry, V extends EventName>(
  applyNow: SetState<S>,
  get: () => S,
  { read, write, progressEvent, onProgress }: EntryQueueOptions<S, E, V>,
): EntryQueue<S, E> {
  const reports = frameBatch<Events[V]>((waiting) => applyNow((state) => onProgress(state, waiting)));
  const set = flushingFirst(reports, applyNow);

  const mapEntries = (change: (entry: E) => E, also?: Partial<S>) =>
    set((state) => {
      const before = read(state);
      const after = before.map(change);
      return after.some((entry, i) => entry !== before[i]) ? { ...also, ...write(after) } : { ...also };
    });
  const update = (id: string, changes: Partial<E>) => mapEntries((e) => (e.id === id ? { ...e, ...changes } : e));

  return {
    set,
    mapEntries,
    append: (entries, also) => set((state) => ({ ...also, ...write([...read(state), ...entries]) })),
    update,
    remove: (id) => set((state) => write(read(state).filter((e) => e.id !== id))),
    clear: (also) => set({ ...also, ...write([]) }),
    toggle: (id) => mapEntries((e) => (e.id === id ? { ...e, expanded: !e.expanded } : e)),

    markSent: (take, changes, also) => {
      reports.flush();
      const ids = new Set(read(get()).filter(take).map((e) => e.id));
      if (ids.size === 0) return [];
      mapEntries((e) => (ids.has(e.id) ? { ...withoutReportedEnd(e), ...changes, status: "processing" } : e), also);
      return read(get()).filter((e) => ids.has(e.id));
    },

    settle: (results, changesOf, also) =>
      mapEntries((e) => {
        const result = results.get(e.id);
        return result === undefined ? e : { ...withoutReportedEnd(e), ...changesOf(e, result) };
      }, also),

    failSent: (sent, error, changes) => {
      const ids = new Set(sent.map((e) => e.id));
      const text = errorText(error);
      mapEntries((e) => {
        if (!ids.has(e.id) || e.status !== "processing") return e;
        const end = e.reportedEnd ?? { status: "failed", error: text };
        if (end.status === "failed" && isCancel(end.error)) {
          return { ...withoutReportedEnd(e), ...changes, status: "cancelled", error: null };
        }
        return { ...withoutReportedEnd(e), ...changes, status: end.status, error: end.error ?? null };
      });
    },

    ofStatus: (status) => read(get()).filter((e) => e.status === status),

    listenProgress: (active = () => true) =>
      listen(progressEvent, ({ payload }) => {
        if (active()) reports.push(payload);
      }),
  };
}

function withoutReportedEnd<E extends QueueEntry>(entry: E): E {
  if (entry.reportedEnd === undefined) return entry;
  const { reportedEnd: _dropped, ...rest } = entry;
  return rest as E;
}

// Reports that each replace some fields of their own entry, as one change: each entry
// takes the last report for its id; the others keep their objects, and a frame with
// no report for any entry keeps the list itself.
export function withReports<E extends QueueEntry, P>(
  entries: E[],
  reports: readonly P[],
  idOf: (report: P) => string,
  apply: (entry: E, report: P) => E,
): E[] {
  const last = lastByKey(reports, idOf);
  if (!entries.some((e) => last.has(e.id))) return entries;
  return entries.map((e) => {
    const report = last.get(e.id);
    return report ? apply(e, report) : e;
  });
}
