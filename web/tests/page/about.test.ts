import { describe, expect, it } from "vitest";
import { NARROW, usePages, WIDE } from "./harness/browser";

const open = usePages();

async function openAbout(viewport = WIDE) {
  const opened = await open({ storage: { agreement_accepted: "true" }, viewport });
  await opened.page.getByRole("button", { name: "关于软件" }).click();
  await opened.page.getByText("本地化视频分析工具").waitFor();
  return opened;
}

describe("About", () => {
  it("shows the technology names only, in order, and calls nothing", async () => {
    const { page, backEnd } = await openAbout();
    const before = backEnd.commands().length;
    const chips = await page.locator("main span.cursor-default").allInnerTexts();
    expect(chips).toEqual([
      "GTK 3 + WebKitGTK",
      "React 19",
      "C++",
      "TypeScript",
      "SenseVoice",
      "ONNX Runtime",
      "CPU",
      "SQLite",
    ]);
    expect(await page.locator("main").innerText()).not.toMatch(/桌面框架|语音识别|数据库|DirectML/);
    expect(await page.locator("main").getByText("v1.1.0").count()).toBe(1);
    expect(backEnd.commands().length).toBe(before);
  });

  it("hands the GitHub link to the opener instead of navigating", async () => {
    const { page, backEnd } = await openAbout();
    const link = page.getByRole("link", { name: "GitHub" });
    expect(await link.getAttribute("target")).toBe("_blank");
    expect(await link.getAttribute("rel")).toBe("noopener noreferrer");
    const address = page.url();
    await link.click();
    await backEnd.until(() => backEnd.callsOf("plugin:opener|open_url").length === 1);
    expect(backEnd.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://github.com/" }]);
    expect(page.url()).toBe(address);
    expect(page.context().pages()).toHaveLength(1);
  });

  it.each([WIDE, NARROW])("looks right at %j", async (viewport) => {
    const { page, shot } = await openAbout(viewport);
    await page.waitForTimeout(500);
    await shot("about");
  });
});
