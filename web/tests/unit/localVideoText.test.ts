import { describe, expect, it } from "vitest";
import { allVideosContext, allVideosTitle } from "../../app/src/views/localVideo/chatContext";
import { countDroppedVideos } from "../../app/src/views/localVideo/videoFiles";
import { messagesToSend } from "../../app/src/components/ai/chatMessages";

describe("all-videos chat", () => {
  it("marks each transcript with its position and name, blocks joined by one empty line", () => {
    expect(
      allVideosContext([
        { name: "a", transcript: "第一段\n两行" },
        { name: "b", transcript: "第二段" },
      ]),
    ).toBe("--- 视频 1: a ---\n第一段\n两行\n\n--- 视频 2: b ---\n第二段");
    expect(allVideosContext([{ name: "only", transcript: "x" }])).toBe("--- 视频 1: only ---\nx");
    expect(allVideosTitle(2)).toBe("全库分析 (2个视频)");
  });

  it("sends the conversation without system messages", () => {
    expect(
      messagesToSend([
        { role: "system", content: "s" },
        { role: "assistant", content: "hi" },
        { role: "user", content: "q" },
      ]),
    ).toEqual([
      { role: "assistant", content: "hi" },
      { role: "user", content: "q" },
    ]);
  });
});

describe("dropped files", () => {
  it.each([
    [[["file", "a.MP4"], ["file", "b.webm"], ["string", "c.mp4"], ["file", "d.mp4.txt"], ["file", "mp4"]], 2],
    [[["file", "a.txt"]], 0],
    [Array.from({ length: 70 }, (_, i) => ["file", `${i}.mov`]), 50],
  ])("counts video files up to 50", (items, count) => {
    expect(countDroppedVideos(items.map(([kind, name]) => ({ kind, name })))).toBe(count);
  });
});
