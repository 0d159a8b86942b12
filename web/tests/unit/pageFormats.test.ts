import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { dateText } from "../../app/src/lib/dateText";
import { categoriesOf, documentTimeText, excerptOf } from "../../app/src/views/knowledgeBase/documentText";
import { progressPercent, taskTimeText } from "../../app/src/views/taskHistory/taskText";

describe("zh-CN times in a zone east of UTC", () => {
  let zone: string | undefined;
  beforeAll(() => {
    zone = process.env.TZ;
    process.env.TZ = "Asia/Shanghai";
  });
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it.each([
    ["2025-01-05T06:03:07Z", "2025/1/5 14:03:07", "01/05 14:03"],
    ["2025-01-04T16:03:00Z", "2025/1/5 00:03:00", "01/05 00:03"],
    ["2025-12-31T15:59:59.999Z", "2025/12/31 23:59:59", "12/31 23:59"],
    ["2025-12-31T16:00:00+00:00", "2026/1/1 00:00:00", "01/01 00:00"],
  ])("%s: document %s, task %s", (stamp, documentText, taskText) => {
    expect(documentTimeText(stamp)).toBe(documentText);
    expect(taskTimeText(stamp)).toBe(taskText);
  });

  it.each([null, undefined, ""])("a task without a time (%j) shows -", (stamp) => {
    expect(taskTimeText(stamp)).toBe("-");
  });

  it("writes a time of day on the 24-hour clock, and an unreadable stamp as the engine does", () => {
    expect(dateText("2025-01-05T06:03:07Z", "time")).toBe("14:03:07");
    expect(dateText(new Date(Date.UTC(2025, 0, 4, 16, 0, 9)), "time")).toBe("00:00:09");
    expect(dateText("昨天", "time")).toBe("Invalid Date");
    expect(dateText("昨天")).toBe("Invalid Date");
  });
});

describe("excerpts", () => {
  it.each([
    ["", "..."],
    ["短内容", "短内容..."],
    ["字".repeat(150), `${"字".repeat(150)}...`],
    ["字".repeat(151), `${"字".repeat(150)}...`],
    // Counted in UTF-16 units: 75 emoji fill the 150.
    ["😀".repeat(80), `${"😀".repeat(75)}...`],
  ])("%#", (content, excerpt) => {
    expect(excerptOf(content)).toBe(excerpt);
  });

  it("lists categories once, in the order they first appear, the empty one included", () => {
    expect(categoriesOf([{ category: "产品" }, { category: "" }, { category: "产品" }, { category: "通用" }])).toEqual([
      "产品",
      "",
      "通用",
    ]);
  });
});

describe("task progress", () => {
  it.each([
    [0, 0],
    [0.004, 0],
    [0.005, 1],
    [0.285, 29],
    [0.455, 46],
    [0.456, 46],
    [0.5449, 54],
    [0.995, 100],
    [1, 100],
  ])("%f shows %i%%", (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });
});
