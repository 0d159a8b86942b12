import { describe, expect, it } from "vitest";
import { joinPath } from "../../app/src/lib/joinPath";
import { webAddress } from "../../app/src/lib/webAddress";
import { exportFileName, exportRecords } from "../../app/src/views/zaliqoLink/exportDocument";
import { extractionName } from "../../app/src/views/zaliqoLink/extractionName";
import { formatCount } from "../../app/src/views/zaliqoLink/formatCount";
import { withParsedLinks, type LinkItem } from "../../app/src/views/zaliqoLink/linkStore";

describe("extraction file name", () => {
  it.each([
    ["45 characters keep their first 30", "一二三四五六七八九十".repeat(4) + "甲乙丙丁戊", "一二三四五六七八九十".repeat(3)],
    ["forbidden characters become _", "a/b:c", "a_b_c"],
    ["every forbidden character", 'x\\y/z:*?"<>|', "x_y_z_______"],
    ["empty", "", "video"],
    ["missing", null, "video"],
    ["an emoji across unit 30 is left out whole", "a".repeat(29) + "😀tail", "a".repeat(29)],
    ["an emoji ending at unit 30 stays", "a".repeat(28) + "😀tail", "a".repeat(28) + "😀"],
  ])("%s", (_, title, name) => {
    expect(extractionName(title)).toBe(name);
    // Throws on a lone surrogate, which the back end's JSON reader would refuse.
    expect(() => encodeURIComponent(extractionName(title))).not.toThrow();
  });

  it("never leaves a lone high surrogate at the cut", () => {
    const name = extractionName("b".repeat(29) + "🎬🎬");
    expect(name).toBe("b".repeat(29));
  });
});

describe("formatCount", () => {
  it.each([
    [0, "0"],
    [9999, "9999"],
    [10000, "1.0万"],
    [12345, "1.2万"],
    [15000, "1.5万"],
    [99999, "10.0万"],
  ])("%i is shown as %s", (count, text) => {
    expect(formatCount(count)).toBe(text);
  });
});

describe("link export", () => {
  it.each([
    [new Date(2026, 0, 5, 7, 3, 59), "Zaliqo文案提取_20260105_0703.docx"],
    [new Date(2025, 11, 31, 23, 59), "Zaliqo文案提取_20251231_2359.docx"],
    [new Date(2026, 9, 10, 0, 0), "Zaliqo文案提取_20261010_0000.docx"],
  ])("names the document after the local time %s", (now, name) => {
    expect(exportFileName(now)).toBe(name);
  });

  it("falls back to the link for a missing title and to 0 for a missing duration", () => {
    const record = { video_url: "u", title: "", author: "", likes: 0, comments: 0, shares: 0, cover_url: null, duration: 95 };
    const entries: LinkItem[] = [
      { id: "link-1-1", url: "https://v.zaliqo.com/a/", status: "completed", retryCount: 0, videoInfo: record, transcript: "文" },
      { id: "link-1-2", url: "https://v.zaliqo.com/b/", status: "completed", retryCount: 0, videoInfo: { ...record, title: "乙", duration: null } },
      { id: "link-1-3", url: "https://v.zaliqo.com/c/", status: "completed", retryCount: 0, videoInfo: null },
    ];
    expect(exportRecords(entries)).toEqual([
      { video_id: "link-1-1", video_name: "https://v.zaliqo.com/a/", transcript: "文", error: null, duration_ms: 95000 },
      { video_id: "link-1-2", video_name: "乙", transcript: "", error: null, duration_ms: 0 },
      { video_id: "link-1-3", video_name: "https://v.zaliqo.com/c/", transcript: "", error: null, duration_ms: 0 },
    ]);
  });
});

describe("joinPath", () => {
  it.each([
    ["/home/u/导出", "a.docx", "/home/u/导出/a.docx"],
    ["/home/u/导出/", "a.docx", "/home/u/导出/a.docx"],
    ["/home/u/导出//", "a.docx", "/home/u/导出//a.docx"],
    ["/", "a.mp4", "/a.mp4"],
    ["relative", "a.mp4", "relative/a.mp4"],
    ["C:\\videos\\", "a.mp4", "C:\\videos\\/a.mp4"],
  ])("%s + %s", (folder, name, path) => {
    expect(joinPath(folder, name)).toBe(path);
  });
});

describe("webAddress", () => {
  it.each([
    ["https://cdn.example.net/a.mp4", "https://cdn.example.net/a.mp4"],
    ["HTTP://Example.NET/x", "http://example.net/x"],
    ["javascript:alert(1)", null],
    [" javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["data:text/html,<b>x</b>", null],
    ["//example.net/x", null],
    ["/relative/path", null],
    ["", null],
    [null, null],
  ])("%s gives %s", (text, address) => {
    expect(webAddress(text)).toBe(address);
  });
});

describe("links reported parsed", () => {
  const link = (id: string, url: string, status: LinkItem["status"] = "processing"): LinkItem => ({ id, url, status, retryCount: 0 });
  const progress = (current: number, success: number, current_link: string) => ({
    current,
    total: 4,
    success,
    failed: current - success,
    current_link,
    current_result: null,
  });

  it("each report ends the first entry under way with its link, succeeded when the success count grew", () => {
    const links = [link("1", "https://a/"), link("2", "https://b/"), link("3", "https://a/"), link("4", "https://a/", "completed")];
    const after = withParsedLinks(links, null, [
      progress(1, 1, "https://a/"),
      progress(2, 1, "https://b/"),
      progress(3, 2, "https://a/"),
    ]);
    expect(after.map((l) => l.reportedEnd?.status)).toEqual(["completed", "failed", "completed", undefined]);
    // Counting goes on from the last report the page saw.
    const retried = withParsedLinks([link("5", "https://c/")], progress(3, 2, "https://a/"), [progress(4, 2, "https://c/")]);
    expect(retried[0].reportedEnd).toEqual({ status: "failed" });
    // A report for no entry under way keeps the list itself.
    expect(withParsedLinks(after, null, [progress(1, 1, "https://z/")])).toBe(after);
  });
});
