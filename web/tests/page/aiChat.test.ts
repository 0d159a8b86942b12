import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { usePages, type OpenOptions } from "./harness/browser";
import { openTab, shownToasts, toastTitled, readsInTurn } from "./harness/pageTools";

const open = usePages();

const GREETING =
  "你好！我是你的 AI 助手。我已经阅读了这段文案，你可以问我任何关于它的问题，比如：\n\n" +
  "- 这段文案的亮点在哪里？\n- 如何优化开头的前3秒？\n- 帮我提取出 3 个爆款标题。\n- 它的目标受众是谁？";

const info = (n: number, name = `片段${n}.mp4`) => ({
  id: `video_${n}`,
  path: `/v/${n}.mp4`,
  name,
  duration_ms: 1000,
  duration_str: "00:01",
  size_bytes: 10,
  size_str: "10 B",
  width: 1,
  height: 1,
  thumbnail: null,
});
const result = (n: number) => ({ video_id: `video_${n}`, video_name: "", transcript: `文案${n}`, error: null, duration_ms: 0 });

const dialog = (page: Page) => page.locator('[role="dialog"]');
const field = (page: Page) => dialog(page).getByPlaceholder("输入你的问题... (Shift+Enter 换行)");
const bubbles = (page: Page) =>
  dialog(page)
    .locator("[data-messages] > [data-role]")
    .evaluateAll((rows) => rows.map((row) => [row.getAttribute("data-role"), (row.lastElementChild as HTMLElement).innerText]));

// The local-video page with two finished videos, the second named `secondName`.
async function twoFinished(options: OpenOptions = {}, secondName = "片段2.mp4") {
  const opened = await openTab(open, "本地视频", "本地视频", options);
  const { page, backEnd } = opened;
  backEnd
    .answerOnce("plugin:dialog|open", { value: ["/1", "/2"] })
    .answer("get_videos_info", readsInTurn([info(1), info(2, secondName)], ["/1", "/2"]))
    .answerOnce("transcribe_videos_batch", { value: { total: 2, completed: 2, failed: 0, results: [result(1), result(2)] } });
  await page.locator("[data-drop-zone]").click();
  await page.getByRole("button", { name: "开始提取 (2)" }).click();
  await toastTitled(page, "处理完成");
  return opened;
}
const chatButton = (page: Page, n: number) => page.locator(`[data-video="video_${n}"]`).getByRole("button", { name: "AI 对话" });

describe("chat dialog", () => {
  it("greets once, sends the trimmed question with the conversation and the video's text, keeps it over closing", async () => {
    const { page, backEnd } = await twoFinished({ script: (b) => b.answer("chat_with_ai", { hold: true }) });
    await chatButton(page, 1).click();
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole("heading").innerText()).toBe("片段1.mp4");
    expect(await dialog(page).innerText()).toContain("基于文案内容 & 知识库上下文");
    expect(await bubbles(page)).toEqual([["assistant", GREETING]]);
    const send = dialog(page).getByRole("button", { name: "发送" });
    expect(await send.isDisabled()).toBe(true);

    // Blank input is not sent; Shift+Enter breaks the line; Enter sends the trimmed text.
    await field(page).fill("  \n ");
    expect(await send.isDisabled()).toBe(true);
    await field(page).press("Enter");
    await field(page).fill("  亮点？");
    await field(page).press("Shift+Enter");
    await field(page).pressSequentially("标题 ");
    expect(await field(page).inputValue()).toBe("  亮点？\n标题 ");
    await field(page).press("Enter");
    await backEnd.until(() => backEnd.held.length === 1);
    expect(backEnd.callsOf("chat_with_ai")).toEqual([
      {
        messages: [
          { role: "assistant", content: GREETING },
          { role: "user", content: "亮点？\n标题" },
        ],
        contextContent: "文案1",
      },
    ]);
    expect(await field(page).inputValue()).toBe("");
    expect(await dialog(page).locator("[data-thinking]").innerText()).toBe("AI 正在思考...");

    // While a reply is awaited the field stays editable, but neither Enter nor the button sends.
    await field(page).fill("第二个问题");
    await field(page).press("Enter");
    expect(await field(page).inputValue()).toBe("第二个问题");
    expect(await send.isDisabled()).toBe(true);
    backEnd.held[0].release("它很有趣。");
    await expect.poll(() => bubbles(page)).toEqual([
      ["assistant", GREETING],
      ["user", "亮点？\n标题"],
      ["assistant", "它很有趣。"],
    ]);
    expect(await dialog(page).locator("[data-thinking]").count()).toBe(0);

    // A failure is an assistant message, sent along with the next question.
    await field(page).press("Enter");
    await backEnd.until(() => backEnd.held.length === 2);
    backEnd.held[1].fail("AI 对话失败: 服务不可用: LM Studio 未运行");
    const failure = "❌ 发生错误: AI 对话失败: 服务不可用: LM Studio 未运行";
    await expect.poll(async () => (await bubbles(page)).at(-1)).toEqual(["assistant", failure]);
    expect(await shownToasts(page)).not.toContainEqual(expect.objectContaining({ variant: "error" }));

    // Closed and opened for the other video: that video's own conversation, greeted afresh, with its text.
    const firstConversation = await bubbles(page);
    expect(firstConversation).toHaveLength(5);
    await dialog(page).getByRole("button", { name: "Close" }).click();
    expect(await dialog(page).count()).toBe(0);
    await chatButton(page, 2).click();
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole("heading").innerText()).toBe("片段2.mp4");
    expect(await bubbles(page)).toEqual([["assistant", GREETING]]);
    await field(page).fill("再问");
    await dialog(page).getByRole("button", { name: "发送" }).click();
    await backEnd.until(() => backEnd.held.length === 3);
    expect(backEnd.held[2].args).toEqual({
      messages: [
        { role: "assistant", content: GREETING },
        { role: "user", content: "再问" },
      ],
      contextContent: "文案2",
    });

    // Escape closes too. The first video's conversation is as it was, without the other's
    // waiting reply; that reply, come meanwhile, is in its own conversation at the next opening.
    await page.keyboard.press("Escape");
    expect(await dialog(page).count()).toBe(0);
    await chatButton(page, 1).click();
    await dialog(page).waitFor();
    expect(await bubbles(page)).toEqual(firstConversation);
    expect(await dialog(page).locator("[data-thinking]").count()).toBe(0);
    expect(await send.isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    backEnd.held[2].release("晚到的回答");
    await page.waitForTimeout(100);
    await chatButton(page, 2).click();
    await expect.poll(async () => (await bubbles(page)).at(-1)).toEqual(["assistant", "晚到的回答"]);
    expect(await bubbles(page)).toHaveLength(3);
    await page.keyboard.press("Escape");
    await chatButton(page, 1).click();
    expect(await bubbles(page)).toEqual(firstConversation);
  });

  it("the switch to the report closes the dialog first and analyses that video; the all-videos chat has none", async () => {
    const { page, backEnd } = await twoFinished({
      script: (b) => b.answer("analyze_content", { value: { hook: null, buildup: [], climax: null, ending: null, references: [] } }),
    }, "");
    await chatButton(page, 2).click();
    expect(await dialog(page).getByRole("heading").innerText()).toBe("视频文案");
    await dialog(page).getByRole("button", { name: "切换到深度分析报告 →" }).click();
    expect(await dialog(page).count()).toBe(0);
    await backEnd.until(() => backEnd.callsOf("analyze_content").length === 1);
    expect(backEnd.callsOf("analyze_content")).toEqual([{ content: "文案2" }]);
    await toastTitled(page, "分析完成");
    // An analysis with no part shows no section.
    expect(await page.locator('[data-video="video_2"] [data-report] section').count()).toBe(0);

    // The library chat is a conversation of its own, not the last video's.
    backEnd.answerOnce("chat_with_ai", { value: "视频二的回答" });
    await chatButton(page, 2).click();
    await field(page).fill("问视频二");
    await field(page).press("Enter");
    await expect.poll(async () => (await bubbles(page)).at(-1)).toEqual(["assistant", "视频二的回答"]);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "全库AI分析" }).click();
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole("heading").innerText()).toBe("全库分析 (2个视频)");
    expect(await bubbles(page)).toEqual([["assistant", GREETING]]);
    expect(await dialog(page).getByRole("button", { name: "切换到深度分析报告 →" }).count()).toBe(0);
    backEnd.answer("chat_with_ai", { value: "好" });
    await field(page).fill("总结");
    await field(page).press("Enter");
    await backEnd.until(() => backEnd.callsOf("chat_with_ai").length === 2);
    expect(backEnd.callsOf("chat_with_ai")[1]).toEqual({
      messages: [
        { role: "assistant", content: GREETING },
        { role: "user", content: "总结" },
      ],
      contextContent: "--- 视频 1: 片段1.mp4 ---\n文案1\n\n--- 视频 2:  ---\n文案2",
    });
    // A click on the dimmed backdrop closes the dialog.
    await page.mouse.click(5, 400);
    expect(await dialog(page).count()).toBe(0);
  });

  it("a tab switch drops the conversation; the next opening greets again", async () => {
    const { page } = await twoFinished({ script: (b) => b.answer("chat_with_ai", { value: "答" }) });
    await chatButton(page, 1).click();
    await field(page).fill("问");
    await field(page).press("Enter");
    await expect.poll(async () => (await bubbles(page)).length).toBe(3);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByRole("button", { name: "本地视频" }).click();
    await chatButton(page, 1).click();
    expect(await bubbles(page)).toEqual([["assistant", GREETING]]);
  });
});
