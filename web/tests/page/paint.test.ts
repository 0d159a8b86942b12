import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { usePages } from "./harness/browser";
import { ACCEPTED, openTab, rowCosts } from "./harness/pageTools";

const open = usePages();

// Elements drawn with a blur or a backdrop filter, and fixed painted layers that take no
// input (decorations behind the UI): both cost a full repaint of what lies under them.
function costlyLayers(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll("*")).flatMap((element) => {
      const style = getComputedStyle(element);
      const name = `${element.tagName.toLowerCase()}.${element.getAttribute("class") ?? ""}`;
      const found: string[] = [];
      if (style.backdropFilter !== "none" && style.backdropFilter !== "") found.push(`backdrop ${name}`);
      if (/blur/.test(style.filter)) found.push(`filter ${name}`);
      const paints = style.backgroundColor !== "rgba(0, 0, 0, 0)" || style.backgroundImage !== "none";
      if (style.position === "fixed" && style.pointerEvents === "none" && paints) found.push(`fixed decoration ${name}`);
      return found;
    }),
  );
}

// Box shadows with a blur radius (rings, which are solid, pass), and endless animations.
function startViewCosts(page: Page): Promise<{ shadows: string[]; endless: string[] }> {
  return page.evaluate(() => {
    const blurred = (shadow: string) =>
      shadow !== "none" &&
      shadow.split(/,(?![^(]*\))/).some((one) => {
        const lengths = one.match(/-?[\d.]+px/g) ?? [];
        return lengths.length >= 3 && parseFloat(lengths[2]) > 0 && !/rgba\(0, 0, 0, 0\)/.test(one);
      });
    const shadows = Array.from(document.querySelectorAll("*"))
      .filter((element) => blurred(getComputedStyle(element).boxShadow))
      .map((element) => `${element.tagName.toLowerCase()}.${element.getAttribute("class") ?? ""}`);
    const endless = document
      .getAnimations()
      .filter((animation) => animation.effect?.getComputedTiming().iterations === Infinity)
      .map((animation) => (animation as CSSAnimation).animationName ?? "animation");
    return { shadows, endless };
  });
}

const drawnLogos = (page: Page) =>
  page.locator('img[alt="Logo"]').evaluateAll((images) =>
    (images as HTMLImageElement[]).map((image) => ({
      drawn: Math.round(image.getBoundingClientRect().width),
      natural: image.naturalWidth,
    })),
  );

describe("paint cost", () => {
  it("draws no blur, backdrop filter or fixed decoration on any view", async () => {
    const { page } = await open({ storage: ACCEPTED });
    await page.locator("main").getByText("本地视频").first().waitFor();
    expect(await costlyLayers(page)).toEqual([]);
    for (const [tab, heading] of [
      ["Zaliqo链接", "Zaliqo链接文案提取"],
      ["视频下载", "视频下载"],
      ["知识库", "知识库管理"],
      ["任务队列", "任务队列"],
      ["关于软件", "Pelmora"],
      ["系统设置", "加载设置失败"],
    ]) {
      await page.getByRole("button", { name: tab, exact: true }).click();
      await page.locator("main").getByText(heading, { exact: true }).first().waitFor();
      expect(await costlyLayers(page), tab).toEqual([]);
    }
  });

  it("shows the terms dialog without a backdrop blur", async () => {
    const { page } = await open({ script: (b) => b.answer("check_agreement_accepted", { value: false }) });
    await page.locator('[role="dialog"]').waitFor();
    expect(await costlyLayers(page)).toEqual([]);
  });

  it("starts with no blurred shadow and no endless animation, and ships the logo at the sizes it is drawn", async () => {
    const { page } = await open({ storage: ACCEPTED });
    await page.locator("main").getByText("本地视频").first().waitFor();
    await page.waitForFunction(() => !document.querySelector("[data-view-loading]"));
    expect(await startViewCosts(page)).toEqual({ shadows: [], endless: [] });
    await expect.poll(() => drawnLogos(page)).toEqual([{ drawn: 32, natural: 32 }]);

    await page.getByRole("button", { name: "关于软件", exact: true }).click();
    await expect.poll(() => drawnLogos(page)).toEqual([
      { drawn: 32, natural: 32 },
      { drawn: 96, natural: 96 },
    ]);
  });

  it("draws the rows of the task and knowledge-base lists without animation, blurred shadow or rounded clip", async () => {
    const task = (i: number) => ({
      id: `task_${i}`,
      description: `转写视频: 片段${i}.mp4`,
      task_type: "video_transcription",
      status: i % 3 === 0 ? "paused" : "running",
      progress: 0.35,
      created_at: "2025-01-05T06:03:07Z",
      started_at: null,
      completed_at: null,
      error: null,
      result: null,
    });
    const document = (i: number) => ({
      id: `doc_${i}`,
      name: `文档${i}.txt`,
      category: "通用",
      content: `第${i}篇文档的内容。`,
      created_at: "2025-01-05T06:03:07Z",
    });
    const { page } = await openTab(open, "任务队列", "任务队列", {
      script: (b) => {
        b.answer("list_pending_tasks", { value: Array.from({ length: 30 }, (_, i) => task(i + 1)) });
        b.answer("list_task_history", { value: [] });
        b.answer("get_queue_stats", { value: { pending: 0, running: 20, completed: 0, failed: 0, cancelled: 0, total: 30 } });
        b.answer("list_documents", { value: Array.from({ length: 30 }, (_, i) => document(i + 1)) });
      },
    });
    await page.locator('[data-task-id="task_1"] [role="progressbar"]').waitFor();
    expect(await rowCosts(page)).toEqual([]);
    await page.getByRole("button", { name: "知识库", exact: true }).click();
    await page.locator('[data-document-id="doc_1"]').waitFor();
    expect(await rowCosts(page)).toEqual([]);
  });
});
