import { afterEach, describe, expect, it, vi } from "vitest";
import { stubHeldHost } from "./heldHost";

async function freshModule<T>(path: string): Promise<T> {
  vi.resetModules();
  return (await import(path)) as T;
}

type KbModule = typeof import("../../app/src/views/knowledgeBase/knowledgeBaseStore");
type TaskModule = typeof import("../../app/src/views/taskHistory/taskStore");
const doc = (id: string, category: string) => ({ id, name: `${id}.txt`, category, content: "", created_at: "" });

afterEach(() => vi.unstubAllGlobals());

describe("KnowledgeBaseStore", () => {
  it("keeps the latest list answer and stays loading while any call runs", async () => {
    const host = stubHeldHost();
    const { useKnowledgeBaseStore: store } = await freshModule<KbModule>("../../app/src/views/knowledgeBase/knowledgeBaseStore");
    store.getState().setSelectedCategory("产品");
    store.getState().setSelectedCategory(null);
    expect(host.pending.map((p) => p.args)).toEqual([{ category: "产品" }, { category: null }]);
    expect(store.getState().isLoading).toBe(true);

    host.pending[1].resolve([doc("a", "产品"), doc("b", "通用")]);
    await host.settle();
    expect(store.getState().documents.map((d) => d.id)).toEqual(["a", "b"]);
    expect(store.getState().isLoading).toBe(true);

    host.pending[0].resolve([doc("a", "产品")]);
    await host.settle();
    expect(store.getState().documents.map((d) => d.id)).toEqual(["a", "b"]);
    expect(store.getState()).toMatchObject({ isLoading: false, running: 0, selectedCategory: null, error: null });
  });

  it("ignores an overtaken list's failure but keeps a current one's text", async () => {
    const host = stubHeldHost();
    const { useKnowledgeBaseStore: store } = await freshModule<KbModule>("../../app/src/views/knowledgeBase/knowledgeBaseStore");
    void store.getState().listDocuments("a");
    void store.getState().listDocuments("");
    expect(host.pending[1].args).toEqual({ category: null });
    host.pending[0].reject("知识库未初始化");
    await host.settle();
    expect(store.getState().error).toBeNull();
    host.pending[1].reject("知识库未初始化");
    await host.settle();
    expect(store.getState().error).toBe("知识库未初始化");
  });

  it("passes the failures of add, delete, export and import on, and keeps the others", async () => {
    const host = stubHeldHost();
    const { useKnowledgeBaseStore: store } = await freshModule<KbModule>("../../app/src/views/knowledgeBase/knowledgeBaseStore");
    const s = store.getState();
    const outcomes = [
      s.addDocument("/a.doc", ""),
      s.deleteDocument("x"),
      s.exportKnowledgeBase("/e.json"),
      s.importKnowledgeBase("/i.json"),
      s.searchKnowledgeBase("q"),
      s.initKnowledgeBase(""),
    ].map((p) => p.then(() => "kept", () => "passed on"));
    expect(host.pending.map((p) => [p.name, p.args])).toEqual([
      ["add_document_to_kb", { filePath: "/a.doc", category: "" }],
      ["delete_document_from_kb", { documentId: "x" }],
      ["export_knowledge_base", { exportPath: "/e.json" }],
      ["import_knowledge_base", { importPath: "/i.json" }],
      ["search_knowledge_base", { query: "q", limit: 10 }],
      ["init_knowledge_base", { dbPath: "" }],
    ]);
    host.pending.forEach((p) => p.reject("失败"));
    expect(await Promise.all(outcomes)).toEqual(["passed on", "passed on", "passed on", "passed on", "kept", "kept"]);
    expect(store.getState()).toMatchObject({ isLoading: false, error: "失败" });
  });
});

describe("TaskStore", () => {
  const paused = { id: "t1", status: "paused", progress: 0.1 };

  it("patches tasks and the current task by id and ignores unknown ids without a change", async () => {
    const host = stubHeldHost();
    const { useTaskStore: store } = await freshModule<TaskModule>("../../app/src/views/taskHistory/taskStore");
    store.setState({ tasks: [paused, { id: "t2", status: "pending", progress: 0 }] as never, currentTask: paused as never });
    await store.getState().setupListeners();
    const before = store.getState();
    host.handlers.get("task-progress")!({ payload: { task_id: "t9", progress: 0.5, status: "running" } });
    host.frame();
    expect(store.getState()).toBe(before);
    host.handlers.get("task-progress")!({ payload: { task_id: "t1", progress: 0.5, status: "running" } });
    // Applied with the next frame.
    expect(store.getState()).toBe(before);
    host.frame();
    // A paused task takes the progress and stays paused.
    expect(store.getState().tasks).toEqual([
      { id: "t1", status: "paused", progress: 0.5 },
      { id: "t2", status: "pending", progress: 0 },
    ]);
    expect(store.getState().currentTask).toEqual({ id: "t1", status: "paused", progress: 0.5 });
    expect(host.pending).toEqual([]);
  });

  it("leaves no subscription behind when one of the three cannot be made", async () => {
    const host = stubHeldHost((event) => (event === "task-failed" ? "listen refused" : undefined));
    const { useTaskStore: store } = await freshModule<TaskModule>("../../app/src/views/taskHistory/taskStore");
    await expect(store.getState().setupListeners()).rejects.toBe("listen refused");
    expect(host.ended.sort()).toEqual(["task-completed", "task-progress"]);
  });

  it("keeps a failure's text and runs the next follow-up fetch", async () => {
    const host = stubHeldHost();
    const { useTaskStore: store } = await freshModule<TaskModule>("../../app/src/views/taskHistory/taskStore");
    const cancelled = store.getState().cancelTask("t1");
    host.pending[0].resolve(null);
    await host.settle();
    host.pending[1].reject("列表失败");
    await host.settle();
    expect(host.pending.map((p) => p.name)).toEqual(["cancel_task", "list_pending_tasks", "list_task_history"]);
    host.pending[2].resolve([]);
    await host.settle();
    host.pending[3].resolve({ pending: 0, running: 0, completed: 0, failed: 0, cancelled: 1, total: 1 });
    await cancelled;
    expect(store.getState()).toMatchObject({ error: "列表失败", history: [], stats: { cancelled: 1 } });
  });
});

type DownloadModule = typeof import("../../app/src/views/videoDownload/downloadStore");

describe("DownloadStore", () => {
  it("applies progress still waiting for its frame before the batch answer, which then stands", async () => {
    const host = stubHeldHost();
    const { useDownloadStore: store } = await freshModule<DownloadModule>("../../app/src/views/videoDownload/downloadStore");
    store.getState().setSavePath("/d");
    store.getState().addDownloads(["https://v.zaliqo.com/a1/"]);
    const { id } = store.getState().downloads[0];
    await store.getState().setupProgressListener();
    const batch = store.getState().startBatchDownload();
    host.handlers.get("video-download-progress")!({ payload: { download_id: id, url: "", progress: 0.3, status: "downloading", error: null } });
    host.pending[0].resolve({ total: 1, completed: 1, failed: 0, results: [{ download_id: id, url: "", output_path: "/d/a1", success: true, error: null }] });
    await batch;
    host.frame();
    expect(store.getState().downloads[0]).toMatchObject({ status: "completed", progress: 100, error: null });
  });
});
