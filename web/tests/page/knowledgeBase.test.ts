import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ScriptedBackEnd } from "./harness/backEnd";
import { NARROW, usePages, WIDE, type OpenOptions } from "./harness/browser";
import { openTab } from "./harness/pageTools";

const open = usePages();

const LONG = "开头三秒决定完播率。".repeat(20);
const MANUAL = { id: "a1", name: "产品手册-第二版-最终稿-请勿外传-内部资料.docx", category: "产品", content: LONG, created_at: "2025-01-05T06:03:07Z" };
const SCRIPT = { id: "b2", name: "话术.txt", category: "通用", content: "短内容", created_at: "2025-03-10T16:30:00Z" };
const REPORT = { id: "c3", name: "报告.pdf", category: "产品", content: "季度复盘", created_at: "2025-06-01T00:00:00Z" };
const NOTE = { id: "d4", name: "随记.txt", category: "", content: "没有分类", created_at: "2025-06-02T00:00:00Z" };
const ALL = [MANUAL, SCRIPT, REPORT, NOTE];
const hit = (document: object, relevance: number) => ({ document, relevance, snippet: "不显示" });

const openKb = (options: OpenOptions = {}, script?: (b: ScriptedBackEnd) => void) =>
  openTab(open, "知识库", "知识库管理", { timezoneId: "Asia/Shanghai", locale: "en-US", script, ...options });

const cards = (page: Page) => page.locator("[data-document-id]");
const shownIds = (page: Page) => cards(page).evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-document-id")));
const placeholders = (page: Page) => page.locator("[data-placeholder]");
const categoryButtons = (page: Page) =>
  page.locator("[data-categories] button").evaluateAll((nodes) =>
    nodes.map((n) => `${n.textContent}${n.getAttribute("aria-pressed") === "true" ? "*" : ""}`),
  );
const errorCard = (page: Page) => page.getByRole("alert");
const searchField = (page: Page) => page.getByPlaceholder("搜索知识库...");
const emptyState = (page: Page) => page.getByText("暂无文档，点击上传按钮添加文档到知识库");
const listCalls = (backEnd: ScriptedBackEnd) => backEnd.callsOf("list_documents");

describe("knowledge base page", () => {
  it("opens the knowledge base on every visit, keeps placeholders while calls run and draws the cards", async () => {
    const { page, backEnd } = await openKb({}, (b) => {
      b.answer("init_knowledge_base", { hold: true });
      b.answer("list_documents", { hold: true });
    });
    await backEnd.until(() => backEnd.held.length === 1);
    expect(await placeholders(page).count()).toBe(6);
    expect(await page.getByRole("button", { name: "上传文档" }).isDisabled()).toBe(true);
    expect(await emptyState(page).count()).toBe(0);
    backEnd.held[0].release(null);
    await backEnd.until(() => backEnd.held.length === 2);
    expect(await placeholders(page).count()).toBe(6);
    backEnd.held[1].release(ALL);
    await expect.poll(() => shownIds(page)).toEqual(["a1", "b2", "c3", "d4"]);
    expect(backEnd.calls.filter((c) => !c.command.startsWith("plugin:")).map((c) => [c.command, c.args])).toEqual([
      ["init_knowledge_base", { dbPath: "" }],
      ["list_documents", { category: null }],
    ]);

    const first = cards(page).first();
    expect(await first.locator("h3").innerText()).toBe(MANUAL.name);
    expect(await first.locator("h3").evaluate((n) => n.scrollWidth > n.clientWidth)).toBe(true);
    const texts = await first.locator("p").allInnerTexts();
    expect(texts[0]).toBe("产品");
    expect(await first.locator("p.line-clamp-3").textContent()).toBe(`${LONG.slice(0, 150)}...`);
    expect(texts[2]).toBe("2025/1/5 14:03:07");
    expect(await cards(page).nth(1).locator("p.line-clamp-3").textContent()).toBe("短内容...");
    expect(await cards(page).nth(1).locator("p").last().innerText()).toBe("2025/3/11 00:30:00");
    expect(await categoryButtons(page)).toEqual(["全部*", "产品", "通用", ""]);

    // A category chosen earlier stays lit on return, while the full list is fetched again.
    backEnd.answer("list_documents", { value: [MANUAL, REPORT] });
    backEnd.answer("init_knowledge_base", { value: null });
    await page.locator("[data-categories] button", { hasText: "产品" }).click();
    await expect.poll(() => categoryButtons(page)).toEqual(["全部", "产品*"]);
    expect(listCalls(backEnd).at(-1)).toEqual({ category: "产品" });
    backEnd.answer("list_documents", { value: ALL });
    await page.getByRole("button", { name: "任务队列" }).click();
    await page.getByRole("button", { name: "知识库" }).click();
    await expect.poll(() => shownIds(page)).toEqual(["a1", "b2", "c3", "d4"]);
    expect(backEnd.callsOf("init_knowledge_base")).toEqual([{ dbPath: "" }, { dbPath: "" }]);
    expect(listCalls(backEnd).at(-1)).toEqual({ category: null });
    expect(await categoryButtons(page)).toEqual(["全部", "产品*", "通用", ""]);
  });

  it("applies only the latest list answer when category fetches overlap, with placeholders until all have ended", async () => {
    const { page, backEnd } = await openKb({}, (b) => b.answerOnce("list_documents", { value: ALL }));
    await expect.poll(() => shownIds(page)).toEqual(["a1", "b2", "c3", "d4"]);
    backEnd.answer("list_documents", { hold: true });
    await page.locator("[data-categories] button", { hasText: "产品" }).click();
    await page.locator("[data-categories] button", { hasText: "全部" }).click();
    await backEnd.until(() => backEnd.held.length === 2);
    expect(listCalls(backEnd).slice(1)).toEqual([{ category: "产品" }, { category: null }]);

    backEnd.held[1].release([SCRIPT, NOTE]);
    await page.waitForTimeout(200);
    expect(await placeholders(page).count()).toBe(6);
    backEnd.held[0].release([MANUAL, REPORT]);
    await expect.poll(() => placeholders(page).count()).toBe(0);
    expect(await shownIds(page)).toEqual(["b2", "d4"]);
    expect(await categoryButtons(page)).toEqual(["全部*", "通用", ""]);

    // An empty category is asked for as null, and its button is lit.
    backEnd.answer("list_documents", { value: ALL });
    await page.locator("[data-categories] button").nth(2).click();
    await expect.poll(() => categoryButtons(page)).toEqual(["全部", "产品", "通用", "*"]);
    expect(listCalls(backEnd).at(-1)).toEqual({ category: null });
  });

  it("uploads one file under the category as typed, and shows failures in the error card", async () => {
    const { page, backEnd, console } = await openKb({}, (b) => {
      b.answerOnce("list_documents", { value: [SCRIPT] });
      b.answerOnce("plugin:dialog|open", { value: null });
      b.answerOnce("plugin:dialog|open", { value: "/home/lin/资料/新稿.docx" });
      b.answerOnce("plugin:dialog|open", { value: "/home/lin/资料/旧稿.doc" });
      b.answerOnce("add_document_to_kb", { value: { ...REPORT, id: "n1", name: "新稿.docx", category: "  脚本 " } });
      b.answerOnce("add_document_to_kb", { error: "添加文档失败: 不支持旧版 .doc 格式，请转换为 .docx" });
    });
    await expect.poll(() => shownIds(page)).toEqual(["b2"]);
    const upload = page.getByRole("button", { name: "上传文档" });
    const category = page.getByPlaceholder("输入分类名称");
    expect(await category.inputValue()).toBe("通用");

    await upload.click();
    await backEnd.until(() => backEnd.callsOf("plugin:dialog|open").length === 1);
    await category.fill("  脚本 ");
    await upload.click();
    await expect.poll(() => shownIds(page)).toEqual(["b2", "n1"]);
    expect(backEnd.callsOf("plugin:dialog|open")[0]).toEqual({
      options: { multiple: false, filters: [{ name: "文档", extensions: ["txt", "docx", "pdf"] }] },
    });
    expect(backEnd.callsOf("add_document_to_kb")).toEqual([{ filePath: "/home/lin/资料/新稿.docx", category: "  脚本 " }]);
    expect(await categoryButtons(page)).toEqual(["全部*", "通用", "  脚本 "]);

    await upload.click();
    await errorCard(page).getByText("添加文档失败: 不支持旧版 .doc 格式，请转换为 .docx").waitFor();
    expect(console.join("\n")).toContain("添加文档失败: 添加文档失败: 不支持旧版 .doc 格式");
    expect(await shownIds(page)).toEqual(["b2", "n1"]);
    await errorCard(page).getByRole("button", { name: "关闭" }).click();
    expect(await errorCard(page).count()).toBe(0);
  });

  it("searches untrimmed text with limit 10, deletes in search mode at once, and clears the search", async () => {
    const { page, backEnd, console } = await openKb({}, (b) => {
      b.answerOnce("list_documents", { value: ALL });
      b.answerOnce("search_knowledge_base", { value: [hit(REPORT, 0.9), hit(SCRIPT, 0.4)] });
      b.answerOnce("search_knowledge_base", { error: "搜索失败: embedding failed" });
      b.answerOnce("search_knowledge_base", { value: [] });
      b.answerOnce("delete_document_from_kb", { value: null });
      b.answerOnce("delete_document_from_kb", { error: "删除文档失败: database is locked" });
    });
    await expect.poll(() => shownIds(page)).toEqual(["a1", "b2", "c3", "d4"]);

    // Blanks ask nothing, whether by Enter or the button.
    await searchField(page).fill("   ");
    await searchField(page).press("Enter");
    await page.getByRole("button", { name: "搜索", exact: true }).click();
    await page.waitForTimeout(200);
    expect(backEnd.callsOf("search_knowledge_base")).toEqual([]);
    expect(await page.getByRole("button", { name: "清除搜索" }).count()).toBe(0);

    await searchField(page).fill(" 季度 复盘 ");
    await searchField(page).press("Enter");
    await expect.poll(() => shownIds(page)).toEqual(["c3", "b2"]);
    expect(backEnd.callsOf("search_knowledge_base")).toEqual([{ query: " 季度 复盘 ", limit: 10 }]);
    expect(await page.getByText("不显示").count()).toBe(0);

    // Deleting a hit: asked at once, the card stays among the hits, `documents` loses it.
    await cards(page).first().getByRole("button", { name: "删除文档" }).click();
    await backEnd.until(() => backEnd.callsOf("delete_document_from_kb").length === 1);
    expect(backEnd.callsOf("delete_document_from_kb")).toEqual([{ documentId: "c3" }]);
    expect(backEnd.callsOf("plugin:dialog|ask")).toEqual([]);
    await expect.poll(() => shownIds(page)).toEqual(["c3", "b2"]);
    await cards(page).nth(1).getByRole("button", { name: "删除文档" }).click();
    await errorCard(page).getByText("删除文档失败: database is locked").waitFor();
    await expect.poll(() => console.join("\n")).toContain("Unhandled promise rejection: 删除文档失败: database is locked");

    // A failed search keeps search mode and the previous hits; an empty one shows no empty-state text.
    await page.getByRole("button", { name: "搜索", exact: true }).click();
    await errorCard(page).getByText("搜索失败: embedding failed").waitFor();
    expect(await shownIds(page)).toEqual(["c3", "b2"]);
    await page.getByRole("button", { name: "搜索", exact: true }).click();
    await expect.poll(() => shownIds(page)).toEqual([]);
    expect(await emptyState(page).count()).toBe(0);

    backEnd.answer("list_documents", { value: [MANUAL, SCRIPT, NOTE] });
    await page.getByRole("button", { name: "清除搜索" }).click();
    await expect.poll(() => shownIds(page)).toEqual(["a1", "b2", "d4"]);
    expect(listCalls(backEnd).at(-1)).toEqual({ category: null });
    expect(await searchField(page).inputValue()).toBe("");
    expect(await page.getByRole("button", { name: "清除搜索" }).count()).toBe(0);
  });

  it("shows no control character but tab and line feed on the cards", async () => {
    // [what was extracted, what the card shows]
    const cases: [string, string][] = [
      ["第一页\f第二页", "第一页第二页"],
      ["行一\r\n行二", "行一\n行二"],
      ["列一\t列二", "列一\t列二"],
      ["\u0000空\u0007字\u001b[31m符\u007f\u0085\u009f", "空字[31m符"],
      [`\f${"页".repeat(160)}`, `${"页".repeat(150)}`],
    ];
    const documents = cases.map(([content], i) => ({ ...SCRIPT, id: `k${i}`, name: `文档\f${i}.pdf`, content }));
    const { page } = await openKb({}, (b) => b.answerOnce("list_documents", { value: documents }));
    await expect.poll(() => cards(page).count()).toBe(cases.length);
    for (const [i, [, shown]] of cases.entries()) {
      const card = page.locator(`[data-document-id="k${i}"]`);
      expect(await card.locator("p.line-clamp-3").textContent()).toBe(`${shown}...`);
      expect(await card.locator("h3").textContent()).toBe(`文档${i}.pdf`);
    }
  });

  it("shows a failed opening in the error card, fetches no list and shows the empty state", async () => {
    const { page, backEnd, shot } = await openKb({}, (b) =>
      b.answer("init_knowledge_base", { error: "初始化知识库失败: unable to open database file" }),
    );
    await errorCard(page).getByText("初始化知识库失败: unable to open database file").waitFor();
    await emptyState(page).waitFor();
    expect(listCalls(backEnd)).toEqual([]);
    expect(await categoryButtons(page)).toEqual(["全部*"]);
    expect(await page.getByRole("button", { name: "上传文档" }).isEnabled()).toBe(true);
    await page.waitForTimeout(800);
    await shot("knowledge-base-error");
  });
});

describe("knowledge base looks", () => {
  it.each([WIDE, NARROW])("at %j", async (viewport) => {
    const { page, shot, console } = await openKb({ viewport }, (b) => {
      b.answerOnce("list_documents", { value: [...ALL, { ...SCRIPT, id: "e5", name: "第五份文档.txt" }] });
      b.answer("search_knowledge_base", { hold: true });
    });
    await expect.poll(() => cards(page).count()).toBe(5);
    await page.waitForTimeout(500);
    await shot("knowledge-base");
    await searchField(page).fill("开头");
    await searchField(page).press("Enter");
    await expect.poll(() => placeholders(page).count()).toBe(6);
    await page.waitForTimeout(300);
    await shot("knowledge-base-loading");
    expect(console.filter((line) => line.startsWith("pageerror") || line.startsWith("error"))).toEqual([]);
  });
});
