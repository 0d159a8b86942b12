import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { usePages, type OpenOptions } from "./harness/browser";
import {
  grantClipboard,
  openTab,
  readClipboard,
  recordNewWindows,
  refuseClipboard,
  shownToasts,
  storageWithExportFolder,
  toastTitled,
} from "./harness/pageTools";

const open = usePages();

const A = "https://v.zaliqo.com/AbC123/";
const B = "https://www.zaliqo.com/video/7301";
const C = "http://v.zaliqo.com/ZZ9?x=1";
const pasted = `7.43 复制打开Zaliqo，看看【甲的作品】红烧肉... ${A} 08/21 mqO:/\n${A}\n2.19 ${B}\tHTTPS://V.ZALIQO.COM/up/ https://evil.com/x`;

const record = (title: string, extra: Record<string, unknown> = {}) => ({
  video_url: `https://cdn.example.net/${encodeURIComponent(title)}.mp4`,
  title,
  author: "作者甲",
  likes: 12345,
  comments: 9999,
  shares: 10000,
  cover_url: null,
  duration: 95,
  ...extra,
});
const ok = (link: string, title: string, extra = {}) => ({ link, success: true, video_info: record(title, extra), error: null, retry_count: 0 });
const bad = (link: string, error: string, retries: number) => ({ link, success: false, video_info: null, error, retry_count: retries });

const cards = (page: Page) => page.locator("[data-link]");
const nthCard = (page: Page, n: number) => cards(page).nth(n);
const field = (page: Page) => page.getByPlaceholder(/直接粘贴Zaliqo分享内容/);
const startButton = (page: Page) => page.getByRole("button", { name: /^(开始解析|解析中)/ });
const marks = (page: Page) => cards(page).locator("[data-mark]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-mark")));

async function openLinks(options: OpenOptions = {}) {
  const opened = await openTab(open, "Zaliqo链接", "Zaliqo链接文案提取", options);
  await opened.backEnd.until(() => opened.backEnd.callsOf("check_olvarn_mcp_health").length === 1);
  return opened;
}

// Pastes the text and starts; the batch answers `results`, every extraction `transcript`.
async function parse(options: OpenOptions, text: string, results: unknown[]) {
  const opened = await openLinks({
    ...options,
    script: (b) => {
      b.answer("parse_zaliqo_links_batch", {
        value: {
          total: results.length,
          success: results.filter((r) => (r as { success: boolean }).success).length,
          failed: results.filter((r) => !(r as { success: boolean }).success).length,
          results,
        },
      });
      b.answer("extract_zaliqo_content", { value: "转写的文案\n第二行" });
      options.script?.(b);
    },
  });
  await field(opened.page).fill(text);
  await startButton(opened.page).click();
  await toastTitled(opened.page, "解析完成");
  return opened;
}

describe("link page", () => {
  it("checks both services together on mount; the banner shows only for a stopped local service", async () => {
    const { page, backEnd } = await openTab(open, "Zaliqo链接", "Zaliqo链接文案提取", {
      script: (b) => b.answer("check_zq_mcp_health", { hold: true }).answer("check_olvarn_mcp_health", { hold: true }),
    });
    await backEnd.until(() => backEnd.held.length === 2);
    expect(backEnd.held.map((h) => [h.command, h.args])).toEqual([
      ["check_zq_mcp_health", {}],
      ["check_olvarn_mcp_health", {}],
    ]);
    const banner = page.locator("[data-banner]");
    backEnd.held[1].release(true);
    backEnd.held[0].release(false);
    await banner.waitFor();
    expect(await banner.innerText()).toContain("zq-mcp 服务未运行，请先启动服务后再进行链接解析");
    // Re-check: the local service answers now, the data server's check fails: both count as stopped.
    backEnd.answer("check_zq_mcp_health", { value: true }).answer("check_olvarn_mcp_health", { error: "boom" });
    await banner.getByRole("button", { name: "重新检测" }).click();
    await backEnd.until(() => backEnd.callsOf("check_olvarn_mcp_health").length === 2);
    await page.waitForTimeout(150);
    expect(await banner.count()).toBe(1);
    backEnd.answer("check_olvarn_mcp_health", { value: false });
    await banner.getByRole("button", { name: "重新检测" }).click();
    await banner.waitFor({ state: "detached" });

    // The count follows the pattern: lower-case hosts only, duplicates kept.
    expect(await page.locator("[data-link-count]").innerText()).toBe("已输入 0 个链接");
    expect(await startButton(page).isDisabled()).toBe(true);
    await field(page).fill(pasted);
    expect(await page.locator("[data-link-count]").innerText()).toBe("已输入 3 个链接");
    expect(await startButton(page).isDisabled()).toBe(false);
    expect(await page.getByText("输入Zaliqo链接开始提取文案").count()).toBe(1);
  });

  it("parses the pasted links in one call, shows progress, pairs duplicates by position and extracts one after another", async () => {
    const opened = await openLinks({
      script: (b) => b.answer("parse_zaliqo_links_batch", { hold: true }).answer("extract_zaliqo_content", { hold: true }),
    });
    const { page, backEnd, emit } = opened;
    await field(page).fill(pasted);
    await startButton(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    expect(backEnd.callsOf("parse_zaliqo_links_batch")).toEqual([{ links: [A, A, B] }]);
    expect(await marks(page)).toEqual(["running", "running", "running"]);
    expect(await startButton(page).innerText()).toBe("解析中...");
    expect(await field(page).isDisabled()).toBe(true);
    expect(await page.locator("[data-progress-panel]").count()).toBe(0);
    await emit("mcp:parse-progress", { current: 1, total: 3, success: 1, failed: 0, current_link: A, current_result: null });
    const panel = page.locator("[data-progress-panel]");
    await expect.poll(() => panel.innerText().catch(() => "")).toMatch(/正在解析第 1 \/ 3 个链接\s+成功 1 \/ 失败 0/);

    const longTitle = "一二三四五六七八九十/一二三四五六七八九十:一二三四五六七八九十一二三四五六七八九十一二三四五";
    backEnd.held[0].release({
      total: 3,
      success: 2,
      failed: 1,
      results: [ok(A, longTitle), bad(A, "解析失败: 链接无效", 2), ok(B, "第二个")],
    });
    await backEnd.until(() => backEnd.held.length === 2);
    expect(await marks(page)).toEqual(["done", "failed", "done"]);
    expect(await nthCard(page, 1).locator("[data-error]").innerText()).toBe("解析失败: 链接无效（已重试 2 次）");
    expect(await page.locator("[data-tile]").allInnerTexts()).toEqual(["3\n总计", "2\n成功", "1\n失败"]);
    expect(await nthCard(page, 0).locator("[data-waiting]").innerText()).toBe("正在提取文案...");
    expect(backEnd.callsOf("extract_zaliqo_content")).toEqual([
      { url: record(longTitle).video_url, filename: "一二三四五六七八九十_一二三四五六七八九十_一二三四五六七八" },
    ]);
    // The second video's entry is removed while the first extraction runs: it is never extracted.
    await nthCard(page, 2).hover();
    await nthCard(page, 2).getByRole("button", { name: "删除" }).click();
    expect(await cards(page).count()).toBe(2);
    expect(await startButton(page).innerText()).toBe("解析中...");
    backEnd.held[1].release("第一段文案");
    expect(await toastTitled(page, "解析完成")).toEqual({ variant: "default", title: "解析完成", description: "成功 2 个，失败 1 个" });
    expect(backEnd.callsOf("extract_zaliqo_content")).toHaveLength(1);
    expect(await nthCard(page, 0).locator("[data-transcript]").innerText()).toBe("第一段文案");
    expect(await startButton(page).innerText()).toBe("开始解析");
    expect(await page.getByRole("heading", { name: /解析结果/ }).innerText()).toBe("解析结果(1/2 成功)");
    expect(await page.locator("[data-progress-panel]").count()).toBe(0);
  });

  it("a failed extraction leaves the entry successful with the error and no waiting line; retry sends failed links only", async () => {
    const opened = await parse({}, `${A} ${B} ${C}`, [ok(A, ""), bad(B, "解析失败: 请求超时", 0), ok(C, "丙")]);
    const { page, backEnd } = opened;
    expect(await marks(page)).toEqual(["done", "failed", "done"]);
    backEnd.answer("extract_zaliqo_content", { error: "下载失败: connection refused" });
    // (the extractions above answered; fail a fresh run's one instead)
    await field(page).fill(A);
    await startButton(page).click();
    await toastTitled(page, "解析完成");
    await expect.poll(() => nthCard(page, 0).locator("[data-error]").innerText()).toBe("文案提取失败: 下载失败: connection refused");
    expect(await marks(page)).toEqual(["done"]);
    expect(await nthCard(page, 0).locator("[data-waiting]").count()).toBe(0);
    expect(await nthCard(page, 0).locator("[data-detail]").count()).toBe(1);
    expect(await page.getByRole("button", { name: /重试失败/ }).count()).toBe(0);

    // A start replaces the list; retry sends only the failed link and shows the retry batch's counts.
    await field(page).fill(`${A} ${B}`);
    backEnd
      .answerOnce("parse_zaliqo_links_batch", { value: { total: 2, success: 1, failed: 1, results: [ok(A, "甲"), bad(B, "解析失败: x", 1)] } })
      .answerOnce("parse_zaliqo_links_batch", { value: { total: 1, success: 1, failed: 0, results: [ok(B, "乙")] } })
      .answer("extract_zaliqo_content", { value: "文案" });
    await startButton(page).click();
    await expect.poll(() => marks(page)).toEqual(["done", "failed"]);
    await page.getByRole("button", { name: "重试失败 (1)" }).click();
    expect(await toastTitled(page, "重试完成")).toEqual({ variant: "default", title: "重试完成", description: "已重新解析失败的链接" });
    expect(backEnd.callsOf("parse_zaliqo_links_batch").at(-1)).toEqual({ links: [B] });
    expect(await marks(page)).toEqual(["done", "done"]);
    expect(await page.locator("[data-tile]").allInnerTexts()).toEqual(["1\n总计", "1\n成功", "0\n失败"]);
    expect(await page.getByRole("heading", { name: /解析结果/ }).innerText()).toBe("解析结果(2/2 成功)");
  });

  it("an extraction that finds no words ends the waiting line with 未识别到语音内容", async () => {
    const opened = await parse(
      { script: (b) => b.answerOnce("extract_zaliqo_content", { value: "" }).answerOnce("extract_zaliqo_content", { value: " \n" }) },
      `${A} ${B} ${C}`,
      [ok(A, "甲"), ok(B, "乙"), ok(C, "丙")],
    );
    const { page, backEnd } = opened;
    await backEnd.until(() => backEnd.callsOf("extract_zaliqo_content").length === 3);
    await expect.poll(() => nthCard(page, 2).locator("[data-transcript]").count()).toBe(1);
    for (const n of [0, 1]) {
      expect(await nthCard(page, n).locator("[data-no-speech]").innerText()).toBe("未识别到语音内容");
      expect(await nthCard(page, n).locator("[data-waiting]").count()).toBe(0);
      expect(await nthCard(page, n).locator("[data-transcript]").count()).toBe(0);
    }
    expect(await marks(page)).toEqual(["done", "done", "done"]);
    expect(await startButton(page).innerText()).toBe("开始解析");
  });

  it("each entry's chat is its own; reopening an entry's chat shows its conversation", async () => {
    const opened = await parse(
      { script: (b) => b.answerOnce("extract_zaliqo_content", { value: "甲的文案" }).answerOnce("extract_zaliqo_content", { value: "乙的文案" }) },
      `${A} ${B}`,
      [ok(A, "甲"), ok(B, "乙")],
    );
    const { page, backEnd } = opened;
    backEnd.answer("chat_with_ai", { value: "答" });
    const dialog = page.locator('[role="dialog"]');
    const rows = () => dialog.locator("[data-messages] > [data-role]").evaluateAll((n) => n.map((row) => row.getAttribute("data-role")));
    const ask = async (question: string) => {
      await dialog.getByPlaceholder("输入你的问题... (Shift+Enter 换行)").fill(question);
      await dialog.getByRole("button", { name: "发送" }).click();
    };
    await expect.poll(() => nthCard(page, 1).locator("[data-transcript]").count()).toBe(1);

    await nthCard(page, 0).getByRole("button", { name: "AI 对话" }).click();
    await ask("甲问");
    await expect.poll(rows).toEqual(["assistant", "user", "assistant"]);
    await page.keyboard.press("Escape");
    await nthCard(page, 1).getByRole("button", { name: "AI 对话" }).click();
    expect(await dialog.getByRole("heading").innerText()).toBe("乙");
    expect(await rows()).toEqual(["assistant"]);
    await ask("乙问");
    await backEnd.until(() => backEnd.callsOf("chat_with_ai").length === 2);
    expect(backEnd.callsOf("chat_with_ai")[1]).toEqual({
      messages: [expect.objectContaining({ role: "assistant" }), { role: "user", content: "乙问" }],
      contextContent: "乙的文案",
    });
    await page.keyboard.press("Escape");
    await nthCard(page, 0).getByRole("button", { name: "AI 对话" }).click();
    expect(await dialog.locator("[data-messages]").innerText()).toContain("甲问");
    expect(await dialog.locator("[data-messages]").innerText()).not.toContain("乙问");
  });

  it("a failed batch call fails every entry of the run with its text", async () => {
    const opened = await openLinks({ script: (b) => b.answer("parse_zaliqo_links_batch", { error: "没有有效的链接" }) });
    const { page } = opened;
    await field(page).fill(`${A} ${B}`);
    await startButton(page).click();
    expect(await toastTitled(page, "解析失败")).toEqual({ variant: "error", title: "解析失败", description: "没有有效的链接" });
    expect(await marks(page)).toEqual(["failed", "failed"]);
    expect(await cards(page).locator("[data-error]").allInnerTexts()).toEqual(["没有有效的链接", "没有有效的链接"]);
    expect(await startButton(page).isDisabled()).toBe(false);
  });

  it("shows the counts, copies and opens only web addresses", async () => {
    const opened = await parse({}, `${A} ${B} ${C}`, [
      ok(A, "甲"),
      ok(B, "乙", { video_url: "javascript:alert(1)" }),
      ok(C, "丙", { video_url: "" }),
    ]);
    const { page } = opened;
    await grantClipboard(page);
    const opens = await recordNewWindows(page);
    const first = nthCard(page, 0);
    expect(await first.locator("[data-count]").allInnerTexts()).toEqual(["1.2万", "9999", "1.0万"]);
    expect(await first.locator("[data-detail]").innerText()).toContain("作者甲");

    await first.getByRole("button", { name: "复制无水印链接" }).click();
    expect(await toastTitled(page, "已复制")).toEqual({ variant: "default", title: "已复制", description: "链接已复制到剪贴板" });
    expect(await readClipboard(page)).toBe(record("甲").video_url);
    await first.getByRole("button", { name: "复制", exact: true }).click();
    await expect.poll(() => readClipboard(page)).toBe("转写的文案\n第二行");
    await first.hover();
    await first.getByRole("button", { name: "复制链接" }).click();
    await expect.poll(() => readClipboard(page)).toBe(A);

    await first.getByRole("button", { name: "打开视频" }).click();
    await first.getByRole("button", { name: "在浏览器中打开" }).click();
    // The javascript: address gets no open button; an empty address gets neither button.
    expect(await nthCard(page, 1).getByRole("button", { name: "打开视频" }).count()).toBe(0);
    expect(await nthCard(page, 1).getByRole("button", { name: "复制无水印链接" }).count()).toBe(1);
    expect(await nthCard(page, 2).getByRole("button", { name: "复制无水印链接" }).count()).toBe(0);
    expect(await opens()).toEqual([
      [record("甲").video_url, "_blank", "noopener,noreferrer"],
      [A, "_blank", "noopener,noreferrer"],
    ]);
    // Folding: only the row, not its buttons.
    await first.locator("[data-card-header]").click({ position: { x: 40, y: 10 } });
    expect(await first.locator("[data-detail]").count()).toBe(0);

    await refuseClipboard(page);
    await nthCard(page, 1).hover();
    await nthCard(page, 1).getByRole("button", { name: "复制链接" }).click();
    expect(await toastTitled(page, "复制失败")).toEqual({ variant: "error", title: "复制失败", description: "无法访问剪贴板" });
    expect(await page.context().pages()).toHaveLength(1);
  });

  it("exports the successful entries into the default folder with a local-time name", async () => {
    const opened = await parse(
      { storage: storageWithExportFolder("/home/u/导出/"), timezoneId: "Asia/Shanghai", fixedTime: Date.UTC(2026, 0, 1, 0, 0, 1) },
      `${A} ${B} ${C}`,
      [ok(A, ""), bad(B, "解析失败: x", 0), ok(C, "丙", { duration: null })],
    );
    const { page, backEnd } = opened;
    await page.getByRole("button", { name: "导出文档" }).click();
    const path = "/home/u/导出/Zaliqo文案提取_20260101_0800.docx";
    expect(await toastTitled(page, "导出成功")).toEqual({ variant: "default", title: "导出成功", description: `文档已保存至: ${path}` });
    const ids = await cards(page).evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-link")));
    expect(backEnd.callsOf("export_transcripts_to_docx")).toEqual([
      {
        videos: [
          { video_id: ids[0], video_name: A, transcript: "转写的文案\n第二行", error: null, duration_ms: 95000 },
          { video_id: ids[2], video_name: "丙", transcript: "转写的文案\n第二行", error: null, duration_ms: 0 },
        ],
        outputPath: path,
      },
    ]);
    expect(ids[0]).toMatch(/^link-\d+-\d+$/);
    backEnd.answer("export_transcripts_to_docx", { error: "文档保存失败: Permission denied" });
    await page.getByRole("button", { name: "导出文档" }).click();
    expect(await toastTitled(page, "导出失败")).toEqual({ variant: "error", title: "导出失败", description: "文档保存失败: Permission denied" });
  });

  it("without a default folder the export asks for one and sends nothing", async () => {
    const { page, backEnd } = await parse({}, A, [ok(A, "甲")]);
    await page.getByRole("button", { name: "导出文档" }).click();
    expect(await toastTitled(page, "未设置导出路径")).toEqual({
      variant: "error",
      title: "未设置导出路径",
      description: "请在设置页配置默认导出路径",
    });
    expect(backEnd.callsOf("export_transcripts_to_docx")).toEqual([]);
  });

  it("goes on across a tab switch: its answer and toast arrive, progress meanwhile is not kept", async () => {
    const opened = await openLinks({ script: (b) => b.answer("parse_zaliqo_links_batch", { hold: true }) });
    const { page, backEnd, emit } = opened;
    await field(page).fill(A);
    await startButton(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("本地化视频分析工具").waitFor();
    await backEnd.until(() => backEnd.targets("mcp:parse-progress").length === 0);
    await emit("mcp:parse-progress", { current: 1, total: 1, success: 1, failed: 0, current_link: A, current_result: null });
    backEnd.answer("extract_zaliqo_content", { hold: true });
    backEnd.held[0].release({ total: 1, success: 1, failed: 0, results: [ok(A, "甲")] });
    await backEnd.until(() => backEnd.held.length === 2);
    await page.getByRole("button", { name: "Zaliqo链接" }).click();
    await page.getByText("Zaliqo链接文案提取").waitFor();
    // Still extracting: the run is on, but no progress payload was kept.
    expect(await startButton(page).innerText()).toBe("解析中...");
    expect(await page.locator("[data-progress-panel]").count()).toBe(0);
    expect(await field(page).inputValue()).toBe("");
    backEnd.held[1].release("文案");
    expect(await toastTitled(page, "解析完成")).toMatchObject({ description: "成功 1 个，失败 0 个" });
    expect((await shownToasts(page)).filter((t) => t.title === "解析完成")).toHaveLength(1);
  });
});
