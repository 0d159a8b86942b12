import { afterEach, describe, expect, it, vi } from "vitest";
import { frameBatch } from "../../app/src/lib/frameBatch";
import type { DownloadProgress, TaskInfo, TaskProgress, VideoProgress } from "../../app/src/bridge/wire";
import { withVideoProgress, type QueuedVideo } from "../../app/src/views/localVideo/videoStore";
import { withTaskProgress } from "../../app/src/views/taskHistory/taskStore";
import { withDownloadProgress, type DownloadItem } from "../../app/src/views/videoDownload/downloadStore";

// Applying a frame's events together must leave what applying them one at a time leaves.
function oneAtATime<S, E>(state: S, events: readonly E[], apply: (state: S, events: readonly E[]) => S): S {
  return events.reduce((current, event) => apply(current, [event]), state);
}

const task = (id: string, status = "pending"): TaskInfo => ({
  id,
  description: id,
  task_type: "video_transcription",
  status,
  progress: 0,
  created_at: "2025-01-05T06:03:07Z",
  started_at: null,
  completed_at: null,
  error: null,
  result: null,
});
const video = (id: string): QueuedVideo => ({
  id,
  path: `/v/${id}.mp4`,
  name: `${id}.mp4`,
  duration_ms: 1000,
  duration_str: "00:01",
  size_bytes: 1,
  size_str: "1 B",
  width: 1,
  height: 1,
  thumbnail: null,
  status: "processing",
  progress: 0,
  stage: "",
  expanded: false,
});
const download = (id: string): DownloadItem => ({
  id,
  url: `https://v.zaliqo.com/${id}/`,
  filename: `${id}.mp4`,
  outputPath: `/d/${id}.mp4`,
  status: "processing",
  progress: 0,
});

// Interleaved events for a few ids and one that nobody holds, in a fixed pseudo-random order.
function burst<E>(count: number, make: (id: string, step: number) => E): E[] {
  const ids = ["a", "b", "c", "d", "ghost"];
  return Array.from({ length: count }, (_, i) => make(ids[(i * 7 + (i >> 2)) % ids.length], i));
}

describe("progress applied per frame", () => {
  it("tasks: the same lists and current task as event by event; untouched tasks keep their objects", () => {
    const tasks = ["a", "b", "c", "d", "e"].map((id) => task(id));
    const state = { tasks, currentTask: tasks[1] };
    const events = burst<TaskProgress>(200, (task_id, i) => ({ task_id, progress: (i % 100) / 100, status: i % 3 ? "running" : "paused" }));
    const together = withTaskProgress(state, events);
    expect(together).toEqual(oneAtATime(state, events, withTaskProgress));
    expect(together.currentTask).toEqual(together.tasks[1]);
    expect(together.tasks[4]).toBe(tasks[4]);
    // Events for nobody change nothing, not even the state's identity.
    expect(withTaskProgress(state, burst(5, () => ({ task_id: "ghost", progress: 1, status: "running" })))).toBe(state);
  });

  it("tasks: a paused task stays paused while the step under way still reports progress", () => {
    const paused = task("p", "paused");
    const state = { tasks: [paused, task("r", "running")], currentTask: paused };
    const after = withTaskProgress(state, [
      { task_id: "p", progress: 0.5, status: "running" },
      { task_id: "r", progress: 0.7, status: "running" },
    ]);
    expect(after.tasks.map((t) => [t.status, t.progress])).toEqual([
      ["paused", 0.5],
      ["running", 0.7],
    ]);
    expect(after.currentTask).toEqual(after.tasks[0]);
  });

  it("local videos: the same stages and percentages as event by event", () => {
    const videos = ["a", "b", "c", "d", "e"].map(video);
    const events = burst<VideoProgress>(300, (video_id, i) => ({
      video_id,
      stage: i < 150 ? "extracting_audio" : "transcribing",
      progress: (i % 50) / 50,
    }));
    const together = withVideoProgress(videos, events);
    expect(together).toEqual(oneAtATime(videos, events, withVideoProgress));
    expect(together[4]).toBe(videos[4]);
    expect(withVideoProgress(videos, [])).toBe(videos);
  });

  it("local videos: a video done with its text is done at once, one done without text only when the batch answers", () => {
    const running = ["a", "b"].map((id): QueuedVideo => ({ ...video(id), status: "processing", reportedEnd: undefined }));
    const events: VideoProgress[] = [
      { video_id: "a", stage: "transcribing", progress: 1, message: null },
      { video_id: "a", stage: "completed", progress: 1, message: "转写完成", text: "你好世界" },
      { video_id: "b", stage: "completed", progress: 1, message: "转写完成" },
    ];
    const [a, b] = withVideoProgress(running, events);
    expect(a).toMatchObject({ status: "completed", transcript: "你好世界", progress: 100, expanded: true, error: null });
    expect(a.reportedEnd).toBeUndefined();
    expect(b).toMatchObject({ status: "processing", reportedEnd: { status: "completed" } });
    expect(withVideoProgress(running, events)).toEqual(oneAtATime(running, events, withVideoProgress));
  });

  it("downloads: the same progress, status and error as event by event", () => {
    const downloads = ["a", "b", "c", "d", "e"].map(download);
    const events = burst<DownloadProgress>(300, (download_id, i) => ({
      download_id,
      url: "",
      progress: (i % 10) / 10,
      status: i % 11 === 0 ? "failed" : i % 13 === 0 ? "completed" : "downloading",
      error: i % 11 === 0 ? `失败 ${i}` : null,
    }));
    expect(withDownloadProgress(downloads, events)).toEqual(oneAtATime(downloads, events, withDownloadProgress));
  });
});

describe("frameBatch", () => {
  afterEach(() => vi.useRealTimers());

  it("hands a frame's items over once, in order, and flush hands them over at once", () => {
    let frames: (() => void)[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
    vi.stubGlobal("cancelAnimationFrame", () => {
      frames = [];
    });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const applied: number[][] = [];
    const batch = frameBatch<number>((items) => applied.push(items));
    [1, 2, 3].forEach((n) => batch.push(n));
    expect(frames).toHaveLength(1);
    frames.splice(0).forEach((callback) => callback());
    batch.push(4);
    batch.flush();
    batch.flush();
    expect(applied).toEqual([[1, 2, 3], [4]]);
    // A window that draws no frame still gets its items.
    batch.push(5);
    frames = [];
    vi.advanceTimersByTime(250);
    expect(applied).toEqual([[1, 2, 3], [4], [5]]);
  });
});
