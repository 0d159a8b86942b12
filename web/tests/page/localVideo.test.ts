import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { HeldCall } from "./harness/backEnd";
import { usePages, type OpenOptions, type OpenPage } from "./harness/browser";
import {
  ACCEPTED,
  barFill,
  dropFiles,
  grantClipboard,
  openTab,
  readClipboard,
  readsInTurn,
  refuseClipboard,
  shownLines,
  shownToasts,
  storageWithExportFolder,
  THUMBNAIL,
  toastTitled,
} from "./harness/pageTools";

const open = usePages();

const info = (n: number, extra: Record<string, unknown> = {}) => ({
  id: `video_17000000000${n}`,
  path: `/home/u/视频/片段${n}.mp4`,
  name: `片段${n}.mp4`,
  duration_ms: 61000 + n,
  duration_str: "01:01",
  size_bytes: 2_048_000,
  size_str: "1.95 MB",
  width: 1280,
  height: 720,
  thumbnail: n % 2 === 0 ? null : THUMBNAIL,
  ...extra,
});

const cards = (page: Page) => page.locator("[data-video]");
const card = (page: Page, n: number) => page.locator(`[data-video="video_17000000000${n}"]`);
const pill = (page: Page, n: number) => card(page, n).locator("[data-status]");
const startButton = (page: Page) => page.getByRole("button", { name: /^(开始提取|处理中)/ });

async function openLocal(options: OpenOptions = {}): Promise<OpenPage> {
  return openTab(open, "本地视频", "本地视频", options);
}

// Chooses files through the open dialog; the back end reads `infos` of them.
async function choose(opened: OpenPage, paths: string[] | string, infos: unknown[]) {
  const { page, backEnd } = opened;
  const before = await cards(page).count();
  backEnd.answerOnce("plugin:dialog|open", { value: paths }).answer("get_videos_info", readsInTurn(infos, Array.isArray(paths) ? paths : [paths]));
  await page.locator("[data-drop-zone]").click();
  await expect.poll(() => cards(page).count()).toBe(before + infos.length);
}

const transcriptOf = (n: number) => `第${n}段的文案。\n第二行。`;
const success = (n: number, duration = 0) => ({
  video_id: `video_17000000000${n}`,
  video_name: `片段${n}.mp4`,
  transcript: transcriptOf(n),
  error: null,
  duration_ms: duration,
});

// A page with `count` videos whose batch has finished successfully.
async function finishedPage(count: number, options: OpenOptions = {}) {
  const opened = await openLocal(options);
  const numbers = Array.from({ length: count }, (_, i) => i + 1);
  await choose(opened, numbers.map((n) => `/v/${n}.mp4`), numbers.map((n) => info(n)));
  opened.backEnd.answerOnce("transcribe_videos_batch", {
    value: { total: count, completed: count, failed: 0, results: numbers.map((n) => success(n)) },
  });
  await startButton(opened.page).click();
  await toastTitled(opened.page, "处理完成");
  return opened;
}

describe("choosing videos", () => {
  it("opens the dialog with the video filter, keeps the first 50 paths and warns once", async () => {
    const opened = await openLocal();
    const { page, backEnd } = opened;
    // Cancelled: nothing is read.
    backEnd.answerOnce("plugin:dialog|open", { hold: true });
    await page.locator("[data-drop-zone]").click();
    expect(await toastTitled(page, "正在打开文件选择...")).toEqual({ variant: "default", title: "正在打开文件选择...", description: "请稍候" });
    await backEnd.until(() => backEnd.callsOf("plugin:dialog|open").length === 1);
    backEnd.held[0].release(null);
    expect(backEnd.callsOf("plugin:dialog|open")).toEqual([
      { options: { multiple: true, filters: [{ name: "视频文件", extensions: ["mp4", "mov", "avi", "mkv", "webm"] }] } },
    ]);

    const paths = Array.from({ length: 60 }, (_, i) => `/home/u/v${i + 1}.mp4`);
    backEnd.answerOnce("plugin:dialog|open", { value: paths }).answer("get_videos_info", readsInTurn([info(1), info(2)], paths));
    await page.locator("[data-drop-zone]").click();
    // The warning comes with the choice; fifty reads can outlast its time on a busy machine.
    await toastTitled(page, "文件数量超限");
    const warnings = (await shownToasts(page)).filter((t) => t.title === "文件数量超限");
    expect(warnings).toEqual([{ variant: "warning", title: "文件数量超限", description: "最多支持 50 个文件" }]);
    await expect.poll(() => cards(page).count()).toBe(2);
    // One call per file (several run at once, so they may reach the back end in any order);
    // files the back end cannot read are left out.
    const read = backEnd.callsOf("get_videos_info").map((args) => args.paths as string[]);
    expect(read.every((one) => one.length === 1)).toBe(true);
    expect(read.flat().sort()).toEqual(paths.slice(0, 50).sort());

    // One path alone is a list of one; the same file again is a further entry.
    await choose(opened, "/home/u/v1.mp4", [info(3)]);
    expect(backEnd.callsOf("get_videos_info").at(-1)).toEqual({ paths: ["/home/u/v1.mp4"] });
    expect(await cards(page).locator("p.truncate").allInnerTexts()).toEqual(["片段1.mp4", "片段2.mp4", "片段3.mp4"]);
    expect(await card(page, 1).locator("img").getAttribute("src")).toBe(`data:image/png;base64,${THUMBNAIL}`);
    expect(await card(page, 2).locator("img").count()).toBe(0);
    expect(await card(page, 1).innerText()).toMatch(/01:01\s+1\.95 MB[\s\S]*等待处理/);
    expect(await startButton(page).innerText()).toBe("开始提取 (3)");
    expect(await page.getByText("处理队列 (3)").count()).toBe(1);
  });

  it.each([
    ["chosen files", (held: HeldCall) => held.release(["/home/u/v1.mp4"])],
    ["a cancel", (held: HeldCall) => held.release(null)],
    ["a failure", (held: HeldCall) => held.fail("dialog failed")],
  ])("ends the waiting toast when the dialog answers with %s", async (_, answer) => {
    // No page timer runs but when asked: the toast's own time never ends it.
    const { page, backEnd } = await open({
      storage: ACCEPTED,
      clock: true,
      script: (b) => b.answer("plugin:dialog|open", { hold: true }).answer("get_videos_info", { value: [info(1)] }),
    });
    // Suspense reveals the view on a timer of its own.
    await expect
      .poll(async () => {
        await page.clock.runFor(100);
        return page.locator("[data-drop-zone]").count();
      })
      .toBe(1);
    await page.locator("[data-drop-zone]").click();
    await backEnd.until(() => backEnd.held.length === 1);
    await toastTitled(page, "正在打开文件选择...");
    answer(backEnd.held[0]);
    await expect.poll(async () => (await shownToasts(page)).map((t) => t.title)).not.toContain("正在打开文件选择...");
  });

  it("shows the chosen files at once by name and fills in each one's details as it is read, in the dialog's order", async () => {
    const opened = await openLocal({ script: (b) => b.answer("get_videos_info", { hold: true }) });
    const { page, backEnd } = opened;
    const paths = ["/home/u/视频/片段1.mp4", "/home/u/视频/坏文件.mp4", "/home/u/视频/片段3.mp4"];
    backEnd.answerOnce("plugin:dialog|open", { value: paths });
    await page.locator("[data-drop-zone]").click();
    await expect.poll(() => cards(page).locator("p.truncate").allInnerTexts()).toEqual(["片段1.mp4", "坏文件.mp4", "片段3.mp4"]);
    expect(await page.locator("[data-reading]").count()).toBe(3);
    // None can run before its details are in.
    expect(await startButton(page).innerText()).toBe("开始提取 (0)");
    // At least two files are read at once (as many as the machine has cores).
    await backEnd.until(() => backEnd.held.length >= 2);
    // A file the back end cannot read leaves the list.
    backEnd.held[1].release([]);
    await expect.poll(() => cards(page).locator("p.truncate").allInnerTexts()).toEqual(["片段1.mp4", "片段3.mp4"]);
    await backEnd.until(() => backEnd.held.length === 3);
    expect(backEnd.held.map((h) => h.args)).toEqual(paths.map((path) => ({ paths: [path] })));

    // The last file's details come first; the first keeps its place.
    backEnd.held[2].release([info(3)]);
    await card(page, 3).getByText("01:01").waitFor();
    expect(await page.locator("[data-reading]").count()).toBe(1);
    expect(await cards(page).locator("p.truncate").allInnerTexts()).toEqual(["片段1.mp4", "片段3.mp4"]);
    expect(await startButton(page).innerText()).toBe("开始提取 (1)");
    backEnd.held[0].release([info(1)]);
    await expect.poll(() => cards(page).locator("p.truncate").allInnerTexts()).toEqual(["片段1.mp4", "片段3.mp4"]);
    expect(await page.locator("[data-reading]").count()).toBe(0);
    expect(await startButton(page).innerText()).toBe("开始提取 (2)");
  });

  it.each([
    ["the back end", "get_videos_info", "FFmpeg 不可用: 请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。"],
    ["the dialog", "plugin:dialog|open", "dialog failed"],
  ])("a failure of %s shows 选择文件失败 and adds nothing", async (_, command, text) => {
    const { page, backEnd } = await openLocal({
      script: (b) => b.answer("plugin:dialog|open", { value: ["/a.mp4"] }).answer(command, { error: text }),
    });
    await page.locator("[data-drop-zone]").click();
    expect(await toastTitled(page, "选择文件失败")).toEqual({ variant: "error", title: "选择文件失败", description: `错误: ${text}` });
    expect(await cards(page).count()).toBe(0);
    expect(backEnd.callsOf("plugin:dialog|open")).toHaveLength(1);
  });

  it("a drop adds nothing: a hint with video files, a warning without; a drop beside the zone is refused", async () => {
    const { page, backEnd } = await openLocal();
    expect(await dropFiles(page, "[data-drop-zone]", ["a.txt", "b.MKV"])).toBe(true);
    expect(await toastTitled(page, "请使用文件选择")).toEqual({
      variant: "info",
      title: "请使用文件选择",
      description: "由于浏览器限制，请点击按钮选择文件",
    });
    await page.keyboard.press("Escape");
    expect(await dropFiles(page, "[data-drop-zone]", ["notes.txt", "movie.mp4.part"])).toBe(true);
    await expect.poll(async () => (await shownToasts(page)).map((t) => t.variant)).toContain("warning");
    // Outside the zone the window must not open the file in place of the app.
    expect(await dropFiles(page, "header", ["clip.mp4"])).toBe(true);
    expect(await dropFiles(page, null, ["clip.mp4"])).toBe(true);
    expect(page.url()).toMatch(/\/$/);
    expect(backEnd.commands().filter((c) => !c.startsWith("plugin:"))).toEqual([]);
    expect(await cards(page).count()).toBe(0);
  });
});

describe("batch transcription", () => {
  it("sends the pending entries without thumbnails, shows each event's stage and applies the answer", async () => {
    const opened = await openLocal({ script: (b) => b.answer("transcribe_videos_batch", { hold: true }) });
    const { page, backEnd, emit } = opened;
    await choose(opened, ["/1", "/2", "/3"], [info(1), info(2), info(3)]);
    await page.getByLabel("并发数").selectOption("3");
    expect(await page.getByLabel("并发数").locator("option").allInnerTexts()).toEqual([
      "串行处理",
      "2线程并行",
      "3线程并行",
      "4线程极速",
    ]);
    await startButton(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    const sent = backEnd.held[0].args;
    expect(sent.maxConcurrent).toBe(3);
    const videos = sent.videos as Record<string, unknown>[];
    expect(videos.map((v) => v.id)).toEqual([1, 2, 3].map((n) => `video_17000000000${n}`));
    for (const v of videos) expect(Object.hasOwn(v, "thumbnail")).toBe(false);
    expect(videos[1]).toEqual({ ...info(2), thumbnail: undefined, status: "processing", progress: 0, stage: "", expanded: false });

    // Before any event: waiting its turn over an empty bar; the controls are locked.
    const bar = (n: number) => barFill(card(page, n).getByRole("progressbar"));
    expect(await pill(page, 1).innerText()).toBe("等待中");
    expect(await bar(1)).toBe(0);
    expect(await startButton(page).innerText()).toBe("处理中...");
    expect(await startButton(page).isDisabled()).toBe(true);
    expect(await page.getByLabel("并发数").isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "清空" }).isDisabled()).toBe(true);

    await emit("video-process-progress", { video_id: "video_170000000001", stage: "extracting_audio", progress: 0, message: "正在提取音频..." });
    await expect.poll(() => pill(page, 1).innerText()).toBe("提取音频 0%");
    expect(await bar(1)).toBe(0);
    await emit("video-process-progress", { video_id: "video_170000000001", stage: "transcribing", progress: 0.35, message: null });
    await expect.poll(() => pill(page, 1).innerText()).toBe("转写文案 35%");
    // The bar is as full as the number says, once it has moved there.
    await expect.poll(() => bar(1)).toBe(35);
    expect(await card(page, 1).getByRole("progressbar").count()).toBe(1);
    await emit("video-process-progress", { video_id: "video_170000000003", stage: "failed", progress: 0, message: "boom" });
    await emit("video-process-progress", { video_id: "video_999", stage: "transcribing", progress: 0.5, message: null });
    await expect.poll(() => pill(page, 3).innerText()).toBe("转写文案 0%");
    expect(await pill(page, 2).innerText()).toBe("等待中");
    expect(await bar(2)).toBe(0);

    backEnd.held[0].release({
      total: 3,
      completed: 2,
      failed: 1,
      results: [
        success(2, 0),
        { video_id: "video_170000000003", video_name: "片段3.mp4", transcript: null, error: "转写失败: 服务不可用", duration_ms: 0 },
        success(1, 99000),
        success(9, 1),
      ],
    });
    expect(await toastTitled(page, "处理完成")).toEqual({ variant: "warning", title: "处理完成", description: "成功 2，失败 1" });
    expect(await pill(page, 1).innerText()).toBe("已完成");
    expect(await pill(page, 3).innerText()).toBe("处理失败");
    // The reason stands under the label; successful entries have none.
    expect(await card(page, 3).locator("[data-failure]").innerText()).toBe("转写失败: 服务不可用");
    expect(await card(page, 1).locator("[data-failure]").count()).toBe(0);
    expect(await card(page, 1).locator("[data-transcript-block]").innerText()).toContain("第1段的文案。\n第二行。");
    expect(await card(page, 3).locator("[data-transcript-block]").count()).toBe(0);
    // A failed entry cannot be expanded; a finished one folds and opens again.
    await card(page, 3).locator("[data-card-header]").click();
    expect(await card(page, 3).locator("[data-transcript-block]").count()).toBe(0);
    await card(page, 2).locator("[data-card-header]").click();
    expect(await card(page, 2).locator("[data-transcript-block]").count()).toBe(0);
    await card(page, 2).locator("[data-card-header]").click();
    expect(await card(page, 2).locator("[data-transcript-block]").count()).toBe(1);

    // New files wait for the next run; finished and failed ones are not sent again.
    await choose(opened, ["/4"], [info(4)]);
    expect(await startButton(page).innerText()).toBe("开始提取 (1)");
    backEnd.answer("transcribe_videos_batch", { value: { total: 1, completed: 1, failed: 0, results: [success(4)] } });
    await startButton(page).click();
    await expect.poll(() => backEnd.callsOf("transcribe_videos_batch").length).toBe(2);
    const second = backEnd.callsOf("transcribe_videos_batch")[1];
    expect((second.videos as { id: string }[]).map((v) => v.id)).toEqual(["video_170000000004"]);
    await expect.poll(() => pill(page, 4).innerText()).toBe("已完成");
    // The kept duration of entry 2 (the answer said 0) and the new one of entry 1 go to the export.
    backEnd.answer("plugin:dialog|save", { value: "/tmp/out.txt" });
    await page.getByRole("button", { name: "TXT" }).click();
    await backEnd.until(() => backEnd.callsOf("export_transcripts_to_txt").length === 1);
    const exported = backEnd.callsOf("export_transcripts_to_txt")[0].videos as { video_id: string; duration_ms: number }[];
    expect(exported.map((v) => [v.video_id, v.duration_ms])).toEqual([
      ["video_170000000001", 99000],
      ["video_170000000002", 61002],
      ["video_170000000004", 61004],
    ]);
  });

  it("shows each video's text as soon as its report says it is done, before the batch answers", async () => {
    const opened = await openLocal({ script: (b) => b.answer("transcribe_videos_batch", { hold: true }) });
    const { page, backEnd, emit } = opened;
    await choose(opened, ["/1", "/2"], [info(1), info(2)]);
    await startButton(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await emit("video-process-progress", { video_id: "video_170000000001", stage: "transcribing", progress: 0.4, message: null });
    await emit("video-process-progress", {
      video_id: "video_170000000002",
      stage: "completed",
      progress: 1,
      message: "转写完成",
      text: transcriptOf(2),
    });
    await expect.poll(() => pill(page, 2).innerText()).toBe("已完成");
    expect(await card(page, 2).locator("[data-transcript-block]").innerText()).toContain("第2段的文案。\n第二行。");
    expect(await pill(page, 1).innerText()).toBe("转写文案 40%");
    expect(await startButton(page).innerText()).toBe("处理中...");
    // Folded while the batch still runs, it stays folded when the answer comes.
    await card(page, 2).locator("[data-card-header]").click();
    expect(await card(page, 2).locator("[data-transcript-block]").count()).toBe(0);

    backEnd.held[0].release({ total: 2, completed: 2, failed: 0, results: [success(2), success(1)] });
    expect(await toastTitled(page, "处理完成")).toEqual({ variant: "default", title: "处理完成", description: "成功 2，失败 0" });
    expect(await pill(page, 1).innerText()).toBe("已完成");
    expect(await card(page, 2).locator("[data-transcript-block]").count()).toBe(0);
    expect(await card(page, 1).locator("[data-transcript-block]").innerText()).toContain("第1段的文案。");
  });

  it("a failure's reason stands under 处理失败, cut to two lines, whole on hover", async () => {
    const opened = await openLocal();
    const { page, backEnd } = opened;
    await choose(opened, ["/1", "/2"], [info(1), info(2)]);
    const noModel = "语音识别模型未安装，请先在设置页下载模型";
    const noAudio =
      "音频提取失败: FFmpeg 执行失败: Output file #0 does not contain any stream\n" +
      "Error opening output file /tmp/pelmora/temp/video_170000000002.wav.\n" +
      "Error opening output files: Invalid argument ".repeat(4);
    backEnd.answer("transcribe_videos_batch", {
      value: {
        total: 2,
        completed: 0,
        failed: 2,
        results: [
          { video_id: "video_170000000001", video_name: "片段1.mp4", transcript: null, error: noModel, duration_ms: 0 },
          { video_id: "video_170000000002", video_name: "片段2.mp4", transcript: null, error: noAudio, duration_ms: 0 },
        ],
      },
    });
    await startButton(page).click();
    await toastTitled(page, "处理完成");
    const reason = (n: number) => card(page, n).locator("[data-failure]");
    expect(await reason(1).innerText()).toBe(noModel);
    expect(await shownLines(reason(1))).toEqual({ lines: 1, cut: false });
    expect(await shownLines(reason(2))).toEqual({ lines: 2, cut: true });
    expect(await reason(2).getAttribute("title")).toBe(noAudio);
    expect(await reason(1).getAttribute("title")).toBe(noModel);
    // Under the label, inside the card.
    const label = (await pill(page, 2).boundingBox())!;
    const text = (await reason(2).boundingBox())!;
    expect(text.y).toBeGreaterThanOrEqual(label.y + label.height);
    expect(text.x + text.width).toBeLessThanOrEqual((await card(page, 2).boundingBox())!.x + (await card(page, 2).boundingBox())!.width);
  });

  it("a failed batch call turns its entries failed without a toast", async () => {
    const opened = await openLocal({ script: (b) => b.answer("transcribe_videos_batch", { error: "invalid args `videos`" }) });
    const { page } = opened;
    await choose(opened, ["/1", "/2"], [info(1), info(2)]);
    await startButton(page).click();
    await expect.poll(() => pill(page, 2).innerText()).toBe("处理失败");
    expect(await pill(page, 1).innerText()).toBe("处理失败");
    expect(await card(page, 1).locator("[data-failure]").innerText()).toBe("invalid args `videos`");
    await page.waitForTimeout(200);
    expect((await shownToasts(page)).map((t) => t.title)).not.toContain("处理完成");
    expect(await startButton(page).innerText()).toBe("开始提取 (0)");
    expect(await startButton(page).isDisabled()).toBe(true);
  });

  it("goes on across a tab switch: events meanwhile are missed, the answer and its toast arrive", async () => {
    const opened = await openLocal({ script: (b) => b.answer("transcribe_videos_batch", { hold: true }) });
    const { page, backEnd, emit } = opened;
    await choose(opened, ["/1"], [info(1)]);
    await startButton(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("本地化视频分析工具").waitFor();
    await backEnd.until(() => backEnd.targets("video-process-progress").length === 0);
    await emit("video-process-progress", { video_id: "video_170000000001", stage: "extracting_audio", progress: 1, message: null });
    backEnd.held[0].release({ total: 1, completed: 1, failed: 0, results: [success(1)] });
    expect(await toastTitled(page, "处理完成")).toEqual({ variant: "default", title: "处理完成", description: "成功 1，失败 0" });
    await page.getByRole("button", { name: "本地视频" }).click();
    await expect.poll(() => pill(page, 1).innerText()).toBe("已完成");
    expect(await card(page, 1).locator("[data-transcript-block]").count()).toBe(1);
  });
});

describe("transcripts", () => {
  it("copies the transcript only when the clipboard takes it", async () => {
    const { page } = await finishedPage(1);
    await grantClipboard(page);
    await card(page, 1).getByRole("button", { name: "复制全文" }).click();
    expect(await toastTitled(page, "已复制")).toEqual({ variant: "default", title: "已复制", description: "文案已复制到剪贴板" });
    expect(await readClipboard(page)).toBe(transcriptOf(1));
    await refuseClipboard(page);
    await card(page, 1).getByRole("button", { name: "复制全文" }).click();
    expect(await toastTitled(page, "复制失败")).toEqual({ variant: "error", title: "复制失败", description: "无法访问剪贴板" });
  });

  it("exports through the save dialog; cancelling exports nothing; no transcript fails before any call", async () => {
    const opened = await finishedPage(2);
    const { page, backEnd } = opened;
    backEnd.answerOnce("plugin:dialog|save", { value: null });
    await page.getByRole("button", { name: "Word" }).click();
    await backEnd.until(() => backEnd.callsOf("plugin:dialog|save").length === 1);
    expect(backEnd.callsOf("plugin:dialog|save")).toEqual([
      {
        options: {
          title: "导出视频文案为 Word 文档",
          filters: [{ name: "Word 文档", extensions: ["docx"] }],
          defaultPath: "视频文案.docx",
        },
      },
    ]);
    backEnd.answerOnce("plugin:dialog|save", { value: "/home/u/文案.docx" });
    await page.getByRole("button", { name: "Word" }).click();
    expect(await toastTitled(page, "导出成功")).toEqual({ variant: "default", title: "导出成功", description: "文案已导出到 Word 文档" });
    expect(backEnd.callsOf("export_transcripts_to_docx")).toEqual([
      {
        videos: [1, 2].map((n) => ({
          video_id: `video_17000000000${n}`,
          video_name: `片段${n}.mp4`,
          transcript: transcriptOf(n),
          error: null,
          duration_ms: 61000 + n,
        })),
        outputPath: "/home/u/文案.docx",
      },
    ]);
    backEnd.answerOnce("plugin:dialog|save", { value: "/home/u/文案.txt" }).answerOnce("export_transcripts_to_txt", { error: "IO 错误: Permission denied" });
    await page.getByRole("button", { name: "TXT" }).click();
    expect(backEnd.callsOf("plugin:dialog|save").at(-1)).toEqual({
      options: { title: "导出视频文案为文本文件", filters: [{ name: "文本文件", extensions: ["txt"] }], defaultPath: "视频文案.txt" },
    });
    expect(await toastTitled(page, "导出失败")).toEqual({ variant: "error", title: "导出失败", description: "IO 错误: Permission denied" });
  });

  it.each([
    ["/home/u/导出", "/home/u/导出/视频文案.docx", "/home/u/导出/视频文案.txt"],
    ["/home/u/导出/", "/home/u/导出/视频文案.docx", "/home/u/导出/视频文案.txt"],
    ["", "视频文案.docx", "视频文案.txt"],
  ])("names the file in the default export folder %j, with a title naming what is saved", async (folder, docx, txt) => {
    const opened = await finishedPage(1, { storage: storageWithExportFolder(folder) });
    const { page, backEnd } = opened;
    backEnd.answer("plugin:dialog|save", { value: null });
    await page.getByRole("button", { name: "Word" }).click();
    await page.getByRole("button", { name: "TXT" }).click();
    await backEnd.until(() => backEnd.callsOf("plugin:dialog|save").length === 2);
    expect(backEnd.callsOf("plugin:dialog|save").map((args) => args.options)).toEqual([
      { title: "导出视频文案为 Word 文档", filters: [{ name: "Word 文档", extensions: ["docx"] }], defaultPath: docx },
      { title: "导出视频文案为文本文件", filters: [{ name: "文本文件", extensions: ["txt"] }], defaultPath: txt },
    ]);
  });

  it("a completed entry with an empty transcript is left out of chats and exports", async () => {
    const opened = await openLocal();
    const { page, backEnd } = opened;
    await choose(opened, ["/1"], [info(1)]);
    backEnd.answerOnce("transcribe_videos_batch", { value: { total: 1, completed: 1, failed: 0, results: [{ ...success(1), transcript: "" }] } });
    await startButton(page).click();
    await expect.poll(() => pill(page, 1).innerText()).toBe("已完成");
    expect(await card(page, 1).locator("[data-transcript-block]").count()).toBe(0);
    await page.getByRole("button", { name: "全库AI分析" }).click();
    expect(await toastTitled(page, "无法对话")).toEqual({ variant: "warning", title: "无法对话", description: "没有已完成的视频文案" });
    backEnd.answer("plugin:dialog|save", { value: "/tmp/a.docx" });
    await page.getByRole("button", { name: "Word" }).click();
    expect(await toastTitled(page, "导出失败")).toEqual({ variant: "error", title: "导出失败", description: "Error: 没有可导出的文案" });
    expect(backEnd.callsOf("export_transcripts_to_docx")).toEqual([]);
    expect(await page.locator('[role="dialog"]').count()).toBe(0);
  });
});

const report = {
  hook: { text: "你知道吗？", technique: "悬念", effectiveness: "三秒抓住注意力" },
  buildup: [
    { text: "先讲背景", purpose: "建立共鸣" },
    { text: "再给数据", purpose: "" },
  ],
  climax: { text: "原来如此", technique: "反转" },
  ending: { text: "关注我", call_to_action: "点赞收藏" },
  references: [{ document_id: "d1", document_name: "爆款手册", snippet: "开头要快" }],
};

describe("structured analysis", () => {
  it("shows 智能分析中... while it runs, then the report's five sections in order", async () => {
    const opened = await finishedPage(1, { script: (b) => b.answer("analyze_content", { hold: true }) });
    const { page, backEnd } = opened;
    const button = card(page, 1).getByRole("button", { name: /AI 深度分析|智能分析中/ });
    await button.click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(backEnd.held[0].args).toEqual({ content: transcriptOf(1) });
    expect(await button.innerText()).toBe("智能分析中...");
    expect(await button.isDisabled()).toBe(true);
    backEnd.held[0].release(report);
    expect(await toastTitled(page, "分析完成")).toEqual({ variant: "default", title: "分析完成", description: "AI 已完成结构分析" });
    expect(await button.innerText()).toBe("AI 深度分析");
    const sections = card(page, 1).locator("[data-report] section");
    expect(await sections.evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-section")))).toEqual([
      "amber",
      "blue",
      "rose",
      "emerald",
      "purple",
    ]);
    const lines = (await sections.allInnerTexts()).map((text) => text.split(/\n+/));
    expect(lines).toEqual([
      ["开头钩子", "悬念", '"你知道吗？"', "三秒抓住注意力"],
      ["内容铺垫", '"先讲背景"', "→ 建立共鸣", '"再给数据"', "→"],
      ["高潮/包袱", "反转", '"原来如此"'],
      ["结尾引导", '"关注我"', "行动引导: 点赞收藏"],
      ["参考知识", "📚 爆款手册: 开头要快"],
    ]);
    expect(await card(page, 1).getByText("AI 分析报告").count()).toBe(1);

    // A failed second analysis hides the earlier report.
    backEnd.answer("analyze_content", { error: "AI 分析失败: API Key 无效" });
    await button.click();
    expect(await toastTitled(page, "分析失败")).toEqual({ variant: "error", title: "分析失败", description: "AI 分析失败: API Key 无效" });
    expect(await card(page, 1).locator("[data-report]").count()).toBe(0);
  });
});
