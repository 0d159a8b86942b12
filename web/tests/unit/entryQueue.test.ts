import { create } from "zustand";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DownloadProgress } from "../../app/src/bridge/wire";
import { entryQueue, withReports, type EntryQueue, type QueueEntry } from "../../app/src/store/entryQueue";
import {
  statusCounts,
  statusOfOutcome,
  statusOfReport,
  waitsToRun,
  type EntryStatus,
} from "../../app/src/store/entryStatus";
import { stubHeldHost } from "./heldHost";

interface Entry extends QueueEntry {
  note?: string;
}
interface State {
  entries: Entry[];
  busy: boolean;
}

const entry = (id: string, status: EntryStatus = "pending"): Entry => ({ id, status });
const report = (id: string, status: string): DownloadProgress => ({ download_id: id, url: "", progress: 0, status, error: null });

// A store holding one work list; its reports set each entry's status as the wire says.
function queueStore(entries: Entry[]) {
  let queue!: EntryQueue<State, Entry>;
  const store = create<State>()((applyNow, get) => {
    queue = entryQueue(applyNow, get, {
      read: (state) => state.entries,
      write: (list) => ({ entries: list }),
      progressEvent: "video-download-progress",
      onProgress: (state, reports) => ({
        entries: withReports(state.entries, reports, (r) => r.download_id, (e, r) => ({ ...e, status: statusOfReport(r.status) })),
      }),
    });
    return { entries, busy: false };
  });
  const statuses = () => store.getState().entries.map((e) => `${e.id}:${e.status}`);
  return { store, queue, statuses };
}

afterEach(() => vi.unstubAllGlobals());

describe("entry status", () => {
  it.each([
    ["downloading", null, "processing"],
    ["queued", null, "processing"],
    ["", null, "processing"],
    ["completed", null, "completed"],
    ["failed", "下载失败: 404", "failed"],
    ["failed", null, "failed"],
    // The back end reports a download a cancel stopped as failed with the cancel's text.
    ["failed", "任务已取消", "cancelled"],
    ["downloading", "任务已取消", "processing"],
    ["COMPLETED", null, "processing"],
  ])("reads the report status %j with the error %j as %s", (wire, error, status) => {
    expect(statusOfReport(wire, error)).toBe(status);
  });

  it("reads an outcome, counts every status in one pass, and runs the cancelled again with the pending", () => {
    expect([statusOfOutcome(true), statusOfOutcome(false)]).toEqual(["completed", "failed"]);
    expect(
      statusCounts([entry("a"), entry("b", "failed"), entry("c", "failed"), entry("d", "completed"), entry("e", "cancelled")]),
    ).toEqual({ pending: 1, processing: 0, completed: 1, failed: 2, cancelled: 1 });
    expect(statusCounts([])).toEqual({ pending: 0, processing: 0, completed: 0, failed: 0, cancelled: 0 });
    const all: EntryStatus[] = ["pending", "processing", "completed", "failed", "cancelled"];
    expect(all.filter(waitsToRun)).toEqual(["pending", "cancelled"]);
  });
});

describe("entry queue", () => {
  it("marks only what it takes, with the store's other fields in the same change, and answers them in list order", () => {
    const { store, queue, statuses } = queueStore([entry("a"), entry("b", "failed"), entry("c")]);
    const seen: boolean[] = [];
    store.subscribe((state) => seen.push(state.busy && state.entries[0].status === "processing"));
    const sent = queue.markSent((e) => e.status === "pending", { note: "sent" }, { busy: true });
    expect(sent.map((e) => [e.id, e.note])).toEqual([
      ["a", "sent"],
      ["c", "sent"],
    ]);
    expect(statuses()).toEqual(["a:processing", "b:failed", "c:processing"]);
    expect(seen).toEqual([true]);
  });

  it("changes nothing when it takes nothing, and keeps the list for an unknown id", () => {
    const { store, queue } = queueStore([entry("a", "completed")]);
    const before = store.getState().entries;
    expect(queue.markSent((e) => e.status === "pending", {}, { busy: true })).toEqual([]);
    queue.update("gone", { note: "x" });
    queue.toggle("gone");
    expect(store.getState().entries).toBe(before);
    expect(store.getState().busy).toBe(false);
  });

  it("applies a report still waiting for its frame before choosing what to send", async () => {
    const host = stubHeldHost();
    const { queue, statuses } = queueStore([entry("a"), entry("b")]);
    await queue.listenProgress();
    host.handlers.get("video-download-progress")!({ payload: report("a", "failed") });
    expect(queue.markSent((e) => e.status === "pending").map((e) => e.id)).toEqual(["b"]);
    expect(statuses()).toEqual(["a:failed", "b:processing"]);
  });

  it("leaves an entry removed while its work ran removed when the answer comes", () => {
    const { queue, statuses } = queueStore([entry("a"), entry("b")]);
    const sent = queue.markSent(() => true);
    queue.remove("a");
    queue.settle(new Map(sent.map((e) => [e.id, true])), (_e, ok) => ({ status: statusOfOutcome(ok) }));
    expect(statuses()).toEqual(["b:completed"]);
  });

  it("fails only the sent entries still under way when their command fails", () => {
    const { store, queue, statuses } = queueStore([entry("a"), entry("b"), entry("c", "processing")]);
    const sent = queue.markSent((e) => e.status === "pending");
    // b finished on its own meanwhile; c was never part of this command.
    queue.update("b", { status: "completed" });
    queue.failSent(sent, "服务不可用");
    expect(statuses()).toEqual(["a:failed", "b:completed", "c:processing"]);
    expect(store.getState().entries.map((e) => e.error)).toEqual(["服务不可用", undefined, undefined]);
  });

  it("a command refused as a whole leaves reported ends, fails the rest, and forgets ends at the next send", () => {
    const { store, queue, statuses } = queueStore([entry("a"), entry("b"), entry("c")]);
    const sent = queue.markSent(() => true);
    queue.update("a", { reportedEnd: { status: "completed" } });
    queue.update("b", { reportedEnd: { status: "failed", error: "boom" } });
    queue.failSent(sent, "服务不可用");
    expect(statuses()).toEqual(["a:completed", "b:failed", "c:failed"]);
    expect(store.getState().entries.map((e) => [e.error, e.reportedEnd])).toEqual([
      [null, undefined],
      ["boom", undefined],
      ["服务不可用", undefined],
    ]);
    // A stale end never outlives its run.
    queue.update("a", { status: "pending", reportedEnd: { status: "completed" } });
    const again = queue.markSent((e) => e.id === "a");
    expect(again[0].reportedEnd).toBeUndefined();
    queue.failSent(again, "服务不可用");
    expect(statuses()[0]).toBe("a:failed");
  });

  it("a cancel fails nothing: what it stopped, or never started, is cancelled and runs again", () => {
    const { store, queue, statuses } = queueStore([entry("a"), entry("b"), entry("c"), entry("d"), entry("e")]);
    const sent = queue.markSent(() => true);
    queue.update("a", { reportedEnd: { status: "completed" } });
    queue.update("b", { reportedEnd: { status: "failed", error: "boom" } });
    // c was under way when the cancel came: its report is the cancel's own text.
    queue.update("c", { reportedEnd: { status: "failed", error: "任务已取消" } });
    queue.failSent(sent, "任务已取消");
    expect(statuses()).toEqual(["a:completed", "b:failed", "c:cancelled", "d:cancelled", "e:cancelled"]);
    expect(store.getState().entries.map((e) => e.error)).toEqual([null, "boom", null, null, null]);
    expect(queue.markSent((e) => waitsToRun(e.status)).map((e) => e.id)).toEqual(["c", "d", "e"]);
  });

  it("drops reports while the listener's view has gone and applies them once per frame otherwise", async () => {
    const host = stubHeldHost();
    const { queue, statuses } = queueStore([entry("a"), entry("b")]);
    let active = false;
    await queue.listenProgress(() => active);
    const send = (payload: DownloadProgress) => host.handlers.get("video-download-progress")!({ payload });
    send(report("a", "completed"));
    host.frame();
    expect(statuses()).toEqual(["a:pending", "b:pending"]);
    active = true;
    send(report("a", "downloading"));
    send(report("a", "completed"));
    expect(statuses()).toEqual(["a:pending", "b:pending"]);
    host.frame();
    expect(statuses()).toEqual(["a:completed", "b:pending"]);
  });

  it("toggles, removes and clears with the store's other fields", () => {
    const { store, queue } = queueStore([entry("a"), entry("b")]);
    queue.toggle("a");
    queue.toggle("b");
    queue.toggle("b");
    expect(store.getState().entries.map((e) => !!e.expanded)).toEqual([true, false]);
    queue.remove("a");
    expect(store.getState().entries.map((e) => e.id)).toEqual(["b"]);
    store.setState({ busy: true });
    queue.clear({ busy: false });
    expect(store.getState()).toMatchObject({ entries: [], busy: false });
  });
});
