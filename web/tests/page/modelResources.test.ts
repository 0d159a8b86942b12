import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ScriptedBackEnd } from "./harness/backEnd";
import { usePages, type OpenOptions } from "./harness/browser";
import { openTab, toastTitled } from "./harness/pageTools";
import { SAVED, SPEECH } from "./settingsFixtures";

const open = usePages();

const EMBEDDING = { name: "BGE-small-zh-v1.5", description: "智源研究院，中文语义嵌入模型，用于知识库搜索", size_mb: 90, is_installed: false };

const installed = <T extends object>(model: T) => ({ ...model, is_installed: true });

function models(speech: object | null, embedding: object | null, more?: (b: ScriptedBackEnd) => void) {
  return (b: ScriptedBackEnd) => {
    b.answer("get_settings", { value: SAVED });
    b.answer("check_lm_studio", { value: true });
    b.answer("get_model_status", speech ? { value: speech } : { error: "status unavailable" });
    b.answer("get_embedding_model_status", embedding ? { value: embedding } : { error: "status unavailable" });
    more?.(b);
  };
}

// Other views' subscriptions end on their own tab switches: count the two model events only.
const modelUnlistens = (backEnd: ScriptedBackEnd) =>
  backEnd
    .callsOf("plugin:event|unlisten")
    .map((a) => String(a.event))
    .filter((event) => /model-(download-)?progress/.test(event));
const openSettings = (options: OpenOptions) => openTab(open, "系统设置", "保存设置", options);
const card = (page: Page, tag: string) => page.getByRole("group", { name: tag });
const speechCard = (page: Page) => card(page, "语音识别模型");
const embeddingCard = (page: Page) => card(page, "语义搜索模型");
const progressBox = (page: Page, tag: string) => card(page, tag).locator("[data-download-progress]");
const progress = (file_name: string, downloaded_bytes: number, total_bytes: number, status = "downloading") => ({
  file_name,
  downloaded_bytes,
  total_bytes,
  progress: total_bytes ? downloaded_bytes / total_bytes : 0,
  status,
});

describe("model cards", () => {
  it("follow a speech download over two files, one without a length, and ask for the status after tokens.txt", async () => {
    const { page, backEnd, emit } = await openSettings({
      script: models(SPEECH, EMBEDDING, (b) => b.answer("download_model", { hold: true })),
    });
    const speech = speechCard(page);
    await speech.getByText("未安装").waitFor();
    expect(await speech.innerText()).toContain("大小: ~900MB");
    expect(await speech.innerText()).toContain("语言: 中文、英语、日语、韩语、粤语");
    await speech.getByRole("button", { name: "下载模型" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(await speech.getByRole("button", { name: "下载中..." }).isDisabled()).toBe(true);
    expect(await progressBox(page, "语音识别模型").count()).toBe(0);

    await emit("model-download-progress", progress("model.onnx", 0, 0));
    await emit("model-download-progress", progress("model.onnx", 204800, 0));
    await expect.poll(() => progressBox(page, "语音识别模型").innerText()).toMatch(
      /^正在下载: model\.onnx\s+200\.0 KB \/ 0 B\s+0\.0% 完成$/,
    );
    await emit("model-download-progress", progress("model.onnx", 943718400, 943718400, "completed"));
    await emit("model-download-progress", progress("tokens.txt", 512, 1024));
    await expect.poll(() => progressBox(page, "语音识别模型").innerText()).toMatch(
      /^正在下载: tokens\.txt\s+512 B \/ 1\.0 KB\s+50\.0% 完成$/,
    );
    expect(backEnd.callsOf("get_model_status")).toHaveLength(1);

    backEnd.answer("get_model_status", { value: installed(SPEECH) });
    await emit("model-download-progress", progress("tokens.txt", 1024, 1024, "completed"));
    await speech.getByText("已安装", { exact: true }).waitFor();
    expect(backEnd.callsOf("get_model_status")).toHaveLength(2);
    expect(await progressBox(page, "语音识别模型").count()).toBe(0);
    expect(await speech.getByText("SenseVoice Small", { exact: true }).count()).toBe(2);
    expect(await speech.getByRole("button", { name: "目录" }).isVisible()).toBe(true);

    // The command's own answer adds nothing.
    backEnd.held[0].release(null);
    await page.waitForTimeout(200);
    expect(backEnd.callsOf("get_model_status")).toHaveLength(2);
    expect(backEnd.callsOf("download_model")).toEqual([{}]);
  });

  it('show "failed" first and then the rejection text, and offer the download again', async () => {
    const { page, backEnd, emit } = await openSettings({
      script: models(SPEECH, EMBEDDING, (b) => {
        b.answer("download_model", { hold: true });
        b.answer("download_embedding_model", { hold: true });
      }),
    });
    await speechCard(page).getByRole("button", { name: "下载模型" }).click();
    await embeddingCard(page).getByRole("button", { name: "下载模型" }).click();
    await backEnd.until(() => backEnd.held.length === 2);
    const [speechCall, embeddingCall] = backEnd.held;

    await emit("model-download-progress", progress("model.onnx", 0, 0, "failed"));
    await emit("embedding-model-progress", progress("model.onnx", 0, 0, "failed"));
    const speechError = speechCard(page).getByRole("alert");
    const embeddingError = embeddingCard(page).getByRole("alert");
    await expect.poll(() => speechError.innerText()).toBe("下载失败，请检查网络连接");
    await expect.poll(() => embeddingError.innerText()).toBe("下载失败: failed");
    expect(await speechCard(page).getByRole("button", { name: "下载模型" }).isEnabled()).toBe(true);

    speechCall.fail("下载失败: HTTP 404 Not Found");
    embeddingCall.fail("下载 model.onnx 失败: HTTP 503 Service Unavailable");
    await expect.poll(() => speechError.innerText()).toBe("下载失败: HTTP 404 Not Found");
    await expect.poll(() => embeddingError.innerText()).toBe("下载 model.onnx 失败: HTTP 503 Service Unavailable");

    // A new attempt clears the old error at once.
    backEnd.answer("download_model", { value: null });
    await speechCard(page).getByRole("button", { name: "下载模型" }).click();
    await expect.poll(() => speechError.count()).toBe(0);
  });

  it("finish an embedding download on config.json with a toast; after leaving and returning a second start shows the refusal", async () => {
    const { page, backEnd, emit } = await openSettings({
      script: models(SPEECH, EMBEDDING, (b) => b.answer("download_embedding_model", { hold: true })),
    });
    const embedding = embeddingCard(page);
    await embedding.getByRole("button", { name: "下载模型" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await emit("embedding-model-progress", progress("model.onnx", 45, 100));
    await expect.poll(() => progressBox(page, "语义搜索模型").innerText()).toMatch(/^model\.onnx\s+45%$/);

    // Leaving ends both subscriptions; events meanwhile reach nobody.
    await page.getByRole("button", { name: "关于软件" }).click();
    await backEnd.until(() => modelUnlistens(backEnd).length >= 2);
    expect(backEnd.targets("model-download-progress")).toEqual([]);
    expect(backEnd.targets("embedding-model-progress")).toEqual([]);

    await page.getByRole("button", { name: "系统设置" }).click();
    await page.getByRole("button", { name: "保存设置" }).waitFor();
    await embedding.getByText("未安装").waitFor();
    expect(await progressBox(page, "语义搜索模型").count()).toBe(0);
    expect(await embedding.getByRole("button", { name: "下载模型" }).isEnabled()).toBe(true);

    // The first download still runs in the back end, which refuses a second writer.
    backEnd.answerOnce("download_embedding_model", { error: "模型正在下载中" });
    await embedding.getByRole("button", { name: "下载模型" }).click();
    await expect.poll(() => embedding.getByRole("alert").innerText()).toBe("模型正在下载中");

    // The running download's last file still refreshes the status.
    backEnd.answer("get_embedding_model_status", { value: installed(EMBEDDING) });
    await emit("embedding-model-progress", progress("vocab.txt", 10, 10, "completed"));
    expect(backEnd.callsOf("get_embedding_model_status")).toHaveLength(2);
    await emit("embedding-model-progress", progress("config.json", 10, 10, "completed"));
    expect(await toastTitled(page, "下载完成")).toEqual({ variant: "default", title: "下载完成", description: "知识库模型已就绪" });
    await embedding.getByText("已安装", { exact: true }).waitFor();
    expect(await embedding.innerText()).toContain("大小: 90 MB");
    expect(backEnd.callsOf("get_embedding_model_status")).toHaveLength(3);
  });

  it("end a subscription confirmed after the page was left", async () => {
    const { page, backEnd } = await openSettings({
      // Only the model cards' subscriptions wait: each held call keeps one of the browser's
      // six connections to the harness's server, and the other views' modules need one.
      script: models(SPEECH, EMBEDDING, (b) =>
        b.answer("plugin:event|listen", { holdWhen: (args) => /model-(download-)?progress/.test(String(args.event)) }),
      ),
    });
    const modelListens = () => backEnd.held.filter((h) => /model-(download-)?progress/.test(String(h.args.event)));
    await backEnd.until(() => modelListens().length === 2);
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("本地化视频分析工具").waitFor();
    backEnd.held.forEach((h) => h.release());
    await backEnd.until(() => modelUnlistens(backEnd).length === 2);
    expect(modelUnlistens(backEnd).sort()).toEqual([
      "embedding-model-progress",
      "model-download-progress",
    ]);
    expect(backEnd.targets("model-download-progress")).toEqual([]);
  });

  it("without any status: the speech card says so, the embedding card shows its default name", async () => {
    const { page, console } = await openSettings({ script: models(null, null) });
    await speechCard(page).getByText("无法获取模型信息").waitFor();
    expect(await embeddingCard(page).innerText()).toMatch(/BGE-Small-Zh\s+未安装\s+未获取到信息/);
    expect(await speechCard(page).getByRole("button", { name: "下载模型" }).isVisible()).toBe(true);
    expect(console.join("\n")).toContain("模型状态检查失败: status unavailable");
    expect(console.join("\n")).toContain("嵌入模型状态检查失败: status unavailable");
  });
});

describe("asking before deleting and clearing", () => {
  const asks = [
    [
      "语音识别模型",
      "删除模型",
      { message: "确定要删除语音识别模型吗？删除后需要重新下载才能使用。", title: "删除模型", kind: "warning", yesButtonLabel: "确定删除", noButtonLabel: "取消" },
    ],
    [
      "语义搜索模型",
      "删除模型",
      { message: "确定要删除语义搜索模型吗？知识库搜索功能将受限。", title: "删除模型", kind: "warning", yesButtonLabel: "确定删除", noButtonLabel: "取消" },
    ],
    [
      "语义搜索模型",
      "清除知识库数据",
      { message: "确定要清除所有知识库数据吗？此操作不可恢复。", title: "清除知识库", kind: "warning", yesButtonLabel: "确定清除", noButtonLabel: "取消" },
    ],
  ] as const;

  it("a refused question calls nothing", async () => {
    const { page, backEnd } = await openSettings({
      script: models(installed(SPEECH), installed(EMBEDDING), (b) => b.answer("plugin:dialog|ask", { value: false })),
    });
    await speechCard(page).getByRole("button", { name: "目录" }).waitFor();
    await embeddingCard(page).getByRole("button", { name: "目录" }).waitFor();
    const before = backEnd.commands().length;
    for (const [tag, button] of asks) await card(page, tag).getByRole("button", { name: button }).click();
    await backEnd.until(() => backEnd.callsOf("plugin:dialog|ask").length === 3);
    await page.waitForTimeout(200);
    expect(backEnd.callsOf("plugin:dialog|ask")).toEqual(asks.map(([, , args]) => args));
    expect(backEnd.commands().slice(before)).toEqual(["plugin:dialog|ask", "plugin:dialog|ask", "plugin:dialog|ask"]);
  });

  it("confirmed: deletions refresh the status, failures and an uninitialised knowledge base give error toasts", async () => {
    const { page, backEnd } = await openSettings({
      script: models(installed(SPEECH), installed(EMBEDDING), (b) => {
        b.answer("plugin:dialog|ask", { value: true });
        b.answer("delete_asr_model", { hold: true });
        b.answer("delete_embedding_model", { error: "删除模型失败: Permission denied (os error 13)" });
        b.answer("clear_knowledge_base", { error: "知识库未初始化" });
        b.answer("open_embedding_models_dir", { error: "无法打开目录: xdg-open not found" });
      }),
    });
    const speech = speechCard(page);
    await speech.getByRole("button", { name: "删除模型" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(await speech.getByRole("button", { name: "删除模型" }).isDisabled()).toBe(true);
    backEnd.answer("get_model_status", { value: SPEECH });
    backEnd.held[0].release(null);
    expect(await toastTitled(page, "删除成功")).toEqual({ variant: "default", title: "删除成功", description: "语音识别模型已删除" });
    await speech.getByRole("button", { name: "下载模型" }).waitFor();
    expect(backEnd.callsOf("get_model_status")).toHaveLength(2);

    await embeddingCard(page).getByRole("button", { name: "删除模型" }).click();
    expect(await toastTitled(page, "删除失败")).toEqual({
      variant: "error",
      title: "删除失败",
      description: "删除模型失败: Permission denied (os error 13)",
    });
    expect(backEnd.callsOf("get_embedding_model_status")).toHaveLength(1);
    expect(await embeddingCard(page).getByRole("button", { name: "删除模型" }).isEnabled()).toBe(true);

    await embeddingCard(page).getByRole("button", { name: "清除知识库数据" }).click();
    expect(await toastTitled(page, "清除失败")).toEqual({ variant: "error", title: "清除失败", description: "知识库未初始化" });
    expect(await embeddingCard(page).getByRole("button", { name: "清除知识库数据" }).isEnabled()).toBe(true);

    backEnd.answer("clear_knowledge_base", { hold: true });
    await embeddingCard(page).getByRole("button", { name: "清除知识库数据" }).click();
    await backEnd.until(() => backEnd.held.length === 2);
    expect(await embeddingCard(page).getByRole("button", { name: "清除中..." }).isDisabled()).toBe(true);
    backEnd.held[1].release(null);
    expect(await toastTitled(page, "清除成功")).toEqual({ variant: "default", title: "清除成功", description: "知识库数据已清空" });
    expect(backEnd.callsOf("get_embedding_model_status")).toHaveLength(1);

    await embeddingCard(page).getByRole("button", { name: "目录" }).click();
    expect(await toastTitled(page, "打开失败")).toEqual({
      variant: "error",
      title: "打开失败",
      description: "无法打开目录: xdg-open not found",
    });
    expect(backEnd.callsOf("open_embedding_models_dir")).toEqual([{}]);
  });
});
