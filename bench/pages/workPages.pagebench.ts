// The work pages with many entries against the same pages empty: local videos under a
// burst of progress events, link parsing and video downloads with 1,000 entries.
import type { Page } from "playwright-core";
import { afterAll, it } from "vitest";
import type { ScriptedBackEnd } from "../../web/tests/page/harness/backEnd";
import { usePages, type OpenPage } from "../../web/tests/page/harness/browser";
import { readsInTurn, storageWithExportFolder } from "../../web/tests/page/harness/pageTools";
import { comparePage, table, type Measure, type Sample } from "./support/report";
import { longestFrameGap, openView, remountTime, timeToPaint } from "./support/session";

const open = usePages();
const measures: Measure[] = [];
afterAll(() => console.log(table("Work pages", measures)));

const VIDEOS = 50;
const PROGRESS_EVENTS = 2000;
const ENTRIES = 1000;

const videoId = (n: number) => `video_${1_700_000_000_000 + n}`;
const videoInfo = (n: number) => ({
  id: videoId(n),
  path: `/home/u/视频/片段${n}.mp4`,
  name: `片段${n}.mp4`,
  duration_ms: 61_000,
  duration_str: "01:01",
  size_bytes: 2_048_000,
  size_str: "1.95 MB",
  width: 1280,
  height: 720,
  thumbnail: null,
});

// Forty events per video, interleaved as parallel transcriptions send them; each video ends on 100 %.
const progressEvents = Array.from({ length: PROGRESS_EVENTS }, (_, i) => {
  const step = Math.floor(i / VIDEOS);
  const steps = PROGRESS_EVENTS / VIDEOS;
  return {
    video_id: videoId((i % VIDEOS) + 1),
    stage: step < steps / 4 ? "extracting_audio" : "transcribing",
    progress: (step + 1) / steps,
    message: null,
  };
});

async function progressBurst(opened: OpenPage, full: boolean) {
  const targets = opened.backEnd.targets("video-process-progress");
  return timeToPaint(
    opened.page,
    { burst: { event: "video-process-progress", payloads: progressEvents, targets } },
    // Cards are drawn near the visible part only; a frame applies every waiting event at once.
    full ? { list: ["videos", VIDEOS], every: ["[data-status=processing]", "100%"] } : {},
  );
}

it(`local-video page: ${VIDEOS} videos, ${PROGRESS_EVENTS} progress events`, async () => {
  const tab = "本地视频";
  const emptyPage = async (): Promise<Sample> => {
    const opened = await openView(open, tab, tab);
    const apply = await progressBurst(opened, false);
    const gap = await longestFrameGap(opened.page);
    const render = await remountTime(opened.page, tab, { count: ["[data-drop-zone]", 1], absent: "[data-video]" });
    return { render, apply, gap };
  };
  const fullPage = async (): Promise<Sample> => {
    const opened = await openView(open, tab, tab, { script: (b) => b.answer("transcribe_videos_batch", { hold: true }) });
    const { page, backEnd } = opened;
    // Through the open dialog, as a user adds them; then a batch that stays under way.
    const numbers = Array.from({ length: VIDEOS }, (_, i) => i + 1);
    backEnd
      .answerOnce("plugin:dialog|open", { value: numbers.map((n) => `/home/u/视频/片段${n}.mp4`) })
      .answer("get_videos_info", readsInTurn(numbers.map(videoInfo), numbers.map((n) => `/home/u/视频/片段${n}.mp4`)));
    await page.locator("[data-drop-zone]").click();
    await page.getByRole("button", { name: `开始提取 (${VIDEOS})` }).click();
    await backEnd.until(() => backEnd.held.length === 1);
    const apply = await progressBurst(opened, true);
    const gap = await longestFrameGap(page);
    const render = await remountTime(page, tab, { list: ["videos", VIDEOS] });
    return { render, apply, gap };
  };
  measures.push(
    ...(await comparePage(
      { page: "local videos", full: `${VIDEOS} videos`, apply: `${PROGRESS_EVENTS} progress events` },
      emptyPage,
      fullPage,
    )),
  );
});

const shareLink = (i: number) => `https://v.zaliqo.com/b${i}x/`;
const shareText = (count: number) =>
  Array.from({ length: count }, (_, i) => `${i}.43 复制打开Zaliqo，看看【作者${i}的作品】第${i}条视频 ${shareLink(i)} 08/21`).join("\n");

const parsed = (count: number) => ({
  total: count,
  success: count,
  failed: 0,
  results: Array.from({ length: count }, (_, i) => ({
    link: shareLink(i),
    success: true,
    video_info: {
      video_url: `https://www.zaliqo.com/video/${7_300_000_000 + i}`,
      title: `第${i}条视频：十分钟学会家常红烧肉`,
      author: `作者${i}`,
      likes: 12_345 + i,
      comments: 678,
      shares: 90,
      cover_url: null,
      duration: 61.5,
    },
    error: null,
    retry_count: 0,
  })),
});

it(`link page: ${ENTRIES} links`, async () => {
  const tab = "Zaliqo链接";
  const title = "Zaliqo链接文案提取";
  // The parse answers at once; the first transcript extraction is held, so the page stays busy as in a real run.
  const parse = async (page: Page, count: number) => {
    await page.locator("main textarea").fill(shareText(count));
    return timeToPaint(page, { button: "开始解析" }, { heading: `(${count}/${count} 成功)` });
  };
  const script = (count: number) => (b: ScriptedBackEnd) =>
    b.answer("parse_zaliqo_links_batch", { value: parsed(count) }).answer("extract_zaliqo_content", { hold: true });
  const emptyPage = async (): Promise<Sample> => {
    const { page } = await openView(open, tab, title, { script: script(1) });
    const gap = await longestFrameGap(page);
    const render = await remountTime(page, tab, { absent: "[data-link]" });
    return { render, apply: await parse(page, 1), gap };
  };
  const fullPage = async (): Promise<Sample> => {
    const { page } = await openView(open, tab, title, { script: script(ENTRIES) });
    const apply = await parse(page, ENTRIES);
    const gap = await longestFrameGap(page);
    const render = await remountTime(page, tab, { list: ["links", ENTRIES] });
    return { render, apply, gap };
  };
  measures.push(
    ...(await comparePage(
      { page: "links", full: `${ENTRIES} parsed links`, apply: "parse answer", applyBaseline: "one link (an empty list cannot start)" },
      emptyPage,
      fullPage,
    )),
  );
});

it(`download page: ${ENTRIES} downloads`, async () => {
  const tab = "视频下载";
  const folder = "/home/u/视频下载";
  // Entries added through the field; the batch answers at once with every download done.
  const download = async (opened: OpenPage, count: number) => {
    const { page, backEnd } = opened;
    await page.locator("main textarea").fill(shareText(count));
    await page.getByRole("button", { name: "添加到下载列表" }).click();
    // Only the cards near the visible part are drawn: the answer takes the ids from the call.
    backEnd.answerOnce("download_videos_batch", {
      reply: (args) => {
        const tasks = args.tasks as { id: string; url: string }[];
        const results = tasks.map((t, i) => ({ download_id: t.id, url: t.url, output_path: `${folder}/${i}.mp4`, success: true, error: null }));
        return { total: count, completed: count, failed: 0, results };
      },
    });
    return timeToPaint(page, { button: "开始下载" }, { heading: `(${count}/${count} 完成)` });
  };
  const options = { storage: storageWithExportFolder(folder) };
  const emptyPage = async (): Promise<Sample> => {
    const opened = await openView(open, tab, tab, options);
    const gap = await longestFrameGap(opened.page);
    const render = await remountTime(opened.page, tab, { absent: "[data-download]" });
    return { render, apply: await download(opened, 1), gap };
  };
  const fullPage = async (): Promise<Sample> => {
    const opened = await openView(open, tab, tab, options);
    const apply = await download(opened, ENTRIES);
    const gap = await longestFrameGap(opened.page);
    const render = await remountTime(opened.page, tab, { list: ["downloads", ENTRIES] });
    return { render, apply, gap };
  };
  measures.push(
    ...(await comparePage(
      { page: "downloads", full: `${ENTRIES} downloads`, apply: "batch answer", applyBaseline: "one download (an empty list cannot start)" },
      emptyPage,
      fullPage,
    )),
  );
});
