import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { entryIdMaker } from "../../app/src/lib/entryIds";
import { filenameFromUrl } from "../../app/src/views/videoDownload/filenameFromUrl";

const NOW = Date.UTC(2026, 0, 1, 8);

describe("filenameFromUrl", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["share code", "https://v.zaliqo.com/AbC123", "AbC123.mp4"],
    ["query and fragment are left out", "https://v.zaliqo.com/AbC123?from=share&x=1#top", "AbC123.mp4"],
    ["web-host video id", "https://www.zaliqo.com/video/7301234567", "7301234567.mp4"],
    ["percent-encoding stays as the parser writes it", "https://v.zaliqo.com/中文 a", "%E4%B8%AD%E6%96%87%20a.mp4"],
    ["already encoded", "https://v.zaliqo.com/a%2Fb", "a%2Fb.mp4"],
    ["a name with the ending keeps it", "https://v.zaliqo.com/clip.mp4", "clip.mp4"],
    ["in any letter case", "https://v.zaliqo.com/clip.MP4", "clip.MP4"],
    ["another ending gets one", "https://v.zaliqo.com/clip.mp4x", "clip.mp4x.mp4"],
    ["dot segments never name a file", "https://v.zaliqo.com/a/..", `video-${NOW}-7.mp4`],
    ["trailing slash", "https://v.zaliqo.com/AbC123/", `video-${NOW}-7.mp4`],
    ["unparsable", "not a link", `video-${NOW}-7.mp4`],
  ])("%s", (_, link, name) => {
    expect(filenameFromUrl(link, 7)).toBe(name);
  });

  it("keeps fallback names of one millisecond apart by their serials", () => {
    expect(filenameFromUrl("https://v.zaliqo.com/a/", 1)).not.toBe(filenameFromUrl("https://v.zaliqo.com/b/", 2));
  });
});

describe("entry ids", () => {
  it("count from 1 per maker and stay distinct within a millisecond", () => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    const next = entryIdMaker("download-");
    expect([next(), next(), next()]).toEqual([
      { id: `download-${NOW}-1`, serial: 1 },
      { id: `download-${NOW}-2`, serial: 2 },
      { id: `download-${NOW}-3`, serial: 3 },
    ]);
    expect(entryIdMaker("link-")().id).toBe(`link-${NOW}-1`);
    vi.useRealTimers();
  });
});
