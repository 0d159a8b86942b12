import { describe, expect, it } from "vitest";
import { findShareLinks } from "../../app/src/views/shared/shareLinks";

describe("share links", () => {
  it.each([
    ["short-link host", "看看 https://v.zaliqo.com/AbC123/ 复制", ["https://v.zaliqo.com/AbC123/"]],
    ["web host over http", "http://www.zaliqo.com/video/7301", ["http://www.zaliqo.com/video/7301"]],
    ["upper-case scheme or host", "HTTPS://v.zaliqo.com/a Https://v.zaliqo.com/b https://V.zaliqo.com/c https://WWW.ZALIQO.COM/d", []],
    ["other hosts and look-alikes", "https://zaliqo.com/a https://m.zaliqo.com/b https://v.zaliqo.com.evil.net/c https://www.ieszaliqo.com/d", []],
    ["nothing after the slash", "https://v.zaliqo.com/ https://v.zaliqo.com", []],
    ["trailing marks stay on the link", "https://v.zaliqo.com/AbC/，复制此链接", ["https://v.zaliqo.com/AbC/，复制此链接"]],
    ["ideographic space ends a link", "https://v.zaliqo.com/AbC/\u3000复制", ["https://v.zaliqo.com/AbC/"]],
    ["tab and line break end a link", "https://v.zaliqo.com/a\thttps://v.zaliqo.com/b\nx", ["https://v.zaliqo.com/a", "https://v.zaliqo.com/b"]],
    ["duplicates are kept in order", "https://v.zaliqo.com/a https://www.zaliqo.com/b https://v.zaliqo.com/a", [
      "https://v.zaliqo.com/a",
      "https://www.zaliqo.com/b",
      "https://v.zaliqo.com/a",
    ]],
    ["a link glued to text before it", "打开https://v.zaliqo.com/a", ["https://v.zaliqo.com/a"]],
  ])("%s", (_, text, links) => {
    expect(findShareLinks(text)).toEqual(links);
  });

  it("gives the same answer when called again on the same text", () => {
    const text = "https://v.zaliqo.com/a https://v.zaliqo.com/b";
    expect(findShareLinks(text)).toEqual(findShareLinks(text));
  });
});
