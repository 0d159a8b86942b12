import { describe, expect, it } from "vitest";
import { NARROW, usePages, WIDE, type OpenPage } from "./harness/browser";
import { openTab, readsInTurn, rowCosts, storageWithExportFolder, toastTitled } from "./harness/pageTools";

// Screenshots of the work pages' main states, under the build folder, for a person to look at.
const open = usePages();
// Each test walks one page through all its states.
const LONG = 180_000;

// An 8x8 PNG in blues, standing in for a video thumbnail.
const THUMB =
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAM0lEQVR4nG3CoREAIQADwWsD/RqNRr9G00UKvYpoIDvLiDVfrJmxZsWaHWv+WHNizY31A3lEYQF/swtCAAAAAElFTkSuQmCC";
const TRANSCRIPT =
  "大家好，今天给大家分享一个十分钟就能做好的家常红烧肉。\n首先把五花肉切成两厘米见方的小块，冷水下锅焯水，撇去浮沫。\n" +
  "然后锅里放少许油，加入冰糖小火炒出糖色，再把肉块倒进去翻炒上色。\n最后加入生抽、老抽和热水，大火烧开后转小火炖四十分钟，收汁即可。";
const REPORT = {
  hook: { text: "十分钟就能做好的家常红烧肉", technique: "数字承诺", effectiveness: "用具体的时间降低观众的心理门槛，三秒内说清价值。" },
  buildup: [
    { text: "首先把五花肉切成两厘米见方的小块", purpose: "用具体步骤建立可信度" },
    { text: "加入冰糖小火炒出糖色", purpose: "展示关键技巧，制造专业感" },
  ],
  climax: { text: "大火烧开后转小火炖四十分钟", technique: "关键转折" },
  ending: { text: "收汁即可", call_to_action: "引导收藏并评论自己的做法" },
  references: [{ document_id: "d1", document_name: "美食脚本手册", snippet: "开头三秒给出结果画面，步骤不超过五步。" }],
};

// No console error but those of the failures the test scripted.
const quiet = (opened: OpenPage, expected: RegExp = /$^/) =>
  expect(
    opened.console.filter((line) => /^(error|pageerror)/.test(line) && !/Failed to load resource/.test(line) && !expected.test(line)),
  ).toEqual([]);

// Closes the toasts, lets transitions settle and takes the picture at both window sizes.
// With `top`, the first element it selects is scrolled to the top of the main panel first.
async function snap(opened: OpenPage, name: string, top?: string) {
  const { page } = opened;
  await page.evaluate(() => document.querySelectorAll<HTMLElement>("[toast-close]").forEach((close) => close.click()));
  for (const size of [WIDE, NARROW]) {
    await page.setViewportSize(size);
    if (top) await page.locator(top).first().evaluate((node) => node.scrollIntoView({ block: "start" }));
    await page.waitForTimeout(450);
    await opened.shot(name);
  }
  await page.setViewportSize(WIDE);
}



const video = (n: number, name: string) => ({
  id: `video_${n}`,
  path: `/home/u/视频/${name}`,
  name,
  duration_ms: 95000 + n * 1000,
  duration_str: `01:3${n}`,
  size_bytes: 30_000_000,
  size_str: `2${n}.61 MB`,
  width: 1080,
  height: 1920,
  thumbnail: n === 2 ? null : THUMB,
});

describe("work page looks", () => {
  it("local videos", async () => {
    const opened = await openTab(open, "本地视频", "本地视频", {
      script: (b) =>
        b
          .answer("transcribe_videos_batch", { hold: true })
          .answer("analyze_content", { value: REPORT })
          .answer("chat_with_ai", { value: "这段文案的亮点在于开头直接给出“十分钟”的承诺，并用清晰的步骤兑现。" }),
    });
    const { page, backEnd, emit } = opened;
    await snap(opened, "local-video-empty");

    const names = ["家常红烧肉做法.mp4", "周末露营vlog第三期_最终剪辑版本_带字幕_1080p.mov", "产品开箱.mkv"];
    backEnd.answerOnce("plugin:dialog|open", { value: names }).answer("get_videos_info", readsInTurn(names.map((name, i) => video(i + 1, name)), names));
    await page.locator("[data-drop-zone]").click();
    await page.getByRole("button", { name: "开始提取 (3)" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await emit("video-process-progress", { video_id: "video_1", stage: "transcribing", progress: 0.42, message: null });
    await emit("video-process-progress", { video_id: "video_2", stage: "extracting_audio", progress: 0, message: null });
    await snap(opened, "local-video-running", "[data-drop-zone]");
    expect(await rowCosts(page)).toEqual([]);

    backEnd.held[0].release({
      total: 3,
      completed: 2,
      failed: 1,
      results: [
        { video_id: "video_1", video_name: names[0], transcript: TRANSCRIPT, error: null, duration_ms: 96000 },
        { video_id: "video_2", video_name: names[1], transcript: "各位好，这是我们露营的第三期。", error: null, duration_ms: 97000 },
        { video_id: "video_3", video_name: names[2], transcript: null, error: "音频提取失败: 没有音轨", duration_ms: 0 },
      ],
    });
    await toastTitled(page, "处理完成");
    await page.locator('[data-video="video_2"] [data-card-header]').click();
    await page.locator('[data-video="video_1"]').getByRole("button", { name: "AI 深度分析" }).click();
    await page.locator('[data-video="video_1"] [data-report]').waitFor();
    await toastTitled(page, "分析完成");
    await snap(opened, "local-video-finished", "[data-video]");
    await snap(opened, "local-video-report", "[data-report]");

    await page.locator('[data-video="video_1"]').getByRole("button", { name: "AI 对话" }).click();
    const field = page.getByPlaceholder("输入你的问题... (Shift+Enter 换行)");
    await field.fill("这段文案的亮点在哪里？");
    await field.press("Enter");
    await page.getByText("这段文案的亮点在于").waitFor();
    await snap(opened, "local-video-chat");
    quiet(opened);
  }, LONG);

  it("link parsing", async () => {
    const links = ["https://v.zaliqo.com/iRk7fQ2m/", "https://www.zaliqo.com/video/7301234567890", "https://v.zaliqo.com/Qp3xYz/"];
    const opened = await openTab(open, "Zaliqo链接", "Zaliqo链接文案提取", {
      storage: storageWithExportFolder("/home/u/导出"),
      script: (b) =>
        b
          .answer("check_zq_mcp_health", { value: false })
          .answer("parse_zaliqo_links_batch", { hold: true })
          .answer("extract_zaliqo_content", { hold: true }),
    });
    const { page, backEnd, emit } = opened;
    await page.locator("[data-banner]").waitFor();
    await snap(opened, "link-empty");

    await page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill(links.map((l, i) => `${i + 1}.2 复制打开Zaliqo，看看【作品】... ${l}`).join("\n"));
    await page.getByRole("button", { name: "开始解析" }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await emit("mcp:parse-progress", { current: 1, total: 3, success: 1, failed: 0, current_link: links[0], current_result: null });
    await snap(opened, "link-running");
    expect(await rowCosts(page)).toEqual([]);

    const record = (title: string, likes: number) => ({
      video_url: "https://cdn.example.net/play/7301234567890.mp4",
      title,
      author: "林小满的厨房",
      likes,
      comments: 3280,
      shares: 15000,
      cover_url: null,
      duration: 96,
    });
    backEnd.held[0].release({
      total: 3,
      success: 2,
      failed: 1,
      results: [
        { link: links[0], success: true, video_info: record("十分钟学会家常红烧肉，新手也能一次成功", 123456), error: null, retry_count: 0 },
        { link: links[1], success: true, video_info: record("周末露营第三期", 8650), error: null, retry_count: 0 },
        { link: links[2], success: false, video_info: null, error: "解析失败: 视频不存在或已被删除", retry_count: 2 },
      ],
    });
    await backEnd.until(() => backEnd.held.length === 2);
    backEnd.held[1].release(TRANSCRIPT);
    await backEnd.until(() => backEnd.held.length === 3);
    backEnd.held[2].fail("下载失败: 连接被拒绝");
    await toastTitled(page, "解析完成");
    await snap(opened, "link-finished", "[data-tile]");
    await snap(opened, "link-finished-lower", "[data-list=links] [data-index=\"1\"]");

    await page.locator("[data-link]").first().getByRole("button", { name: "AI 对话" }).click();
    await page.locator('[role="dialog"]').waitFor();
    await snap(opened, "link-chat");
    quiet(opened, /Failed to extract content/);
  }, LONG);

  it("downloads", async () => {
    const opened = await openTab(open, "视频下载", "视频下载", {
      storage: storageWithExportFolder("/home/u/视频下载"),
      script: (b) => b.answer("download_videos_batch", { hold: true }),
    });
    const { page, backEnd, emit } = opened;
    await snap(opened, "download-empty");

    const links = ["https://v.zaliqo.com/iRk7fQ2m/", "https://www.zaliqo.com/video/7301234567890", "https://v.zaliqo.com/Qp3xYz/"];
    await page.getByPlaceholder(/直接粘贴Zaliqo分享内容/).fill(links.join("\n"));
    await page.getByRole("button", { name: "添加到下载列表" }).click();
    await page.locator("button", { hasText: /^开始下载$/ }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    const ids = await page.locator("[data-download]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-download")!));
    await emit("video-download-progress", { download_id: ids[0], url: links[0], progress: 0.3, status: "downloading", error: null });
    await snap(opened, "download-running", "[data-tile]");
    expect(await rowCosts(page)).toEqual([]);

    backEnd.held[0].release({
      total: 3,
      completed: 2,
      failed: 1,
      results: [
        { download_id: ids[0], url: links[0], output_path: "x", success: true, error: null },
        { download_id: ids[1], url: links[1], output_path: "x", success: true, error: null },
        { download_id: ids[2], url: links[2], output_path: null, success: false, error: "解析失败: 视频不存在或已被删除" },
      ],
    });
    await toastTitled(page, "下载完成");
    await snap(opened, "download-finished", "[data-tile]");
    quiet(opened);
  }, LONG);
});
