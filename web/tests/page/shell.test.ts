import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { NARROW, usePages, WIDE } from "./harness/browser";
import { timerSet } from "./harness/timers";

const open = usePages();
const accepted = { agreement_accepted: "true" };
const litTab = (page: Page) =>
  page.evaluate(() => document.querySelector('nav [aria-current="page"]')?.getAttribute("aria-label") ?? null);
const mainText = (page: Page) => page.locator("main").innerText();
const VIEWS = ["LocalVideo", "ZaliqoLink", "VideoDownload", "KnowledgeBase", "TaskHistory", "About", "Settings"];
// The view modules fetched, in order (the shared chunks they pull in are left out).
const viewChunks = (requested: string[]) =>
  requested.map((path) => /\/assets\/([A-Za-z]+)-[^/]*\.js$/.exec(path)?.[1]).filter((name) => name && VIEWS.includes(name));

describe("title bar", () => {
  it("names its buttons, sends the window calls with the label and follows the maximised state", async () => {
    const { page, backEnd, emit } = await open({
      storage: accepted,
      script: (b) => b.answerOnce("plugin:window|is_maximized", { value: true }),
    });
    await page.getByRole("button", { name: "还原" }).waitFor();
    const windowCalls = () => backEnd.commands().filter((c) => c.startsWith("plugin:window|"));
    for (const name of ["最小化", "还原", "关闭"]) {
      const button = page.getByRole("button", { name });
      expect(await button.getAttribute("title")).toBeNull();
      expect(await button.getAttribute("data-pelmora-drag-region")).toBeNull();
      const before = windowCalls().length;
      await button.click();
      await backEnd.until(() => windowCalls().length === before + 1);
    }
    expect(backEnd.calls.filter((c) => c.command.startsWith("plugin:window|")).map((c) => [c.command, c.args])).toEqual([
      ["plugin:window|is_maximized", { label: "main" }],
      ["plugin:window|minimize", { label: "main" }],
      ["plugin:window|toggle_maximize", { label: "main" }],
      ["plugin:window|close", { label: "main" }],
    ]);
    expect(backEnd.callsOf("plugin:event|listen")).toContainEqual({
      event: "pelmora:window-resized",
      target: { kind: "Window", label: "main" },
      handler: expect.any(Number),
    });

    // A resize makes it ask again; the next answer (false) brings back "最大化".
    await emit("pelmora:window-resized", { width: 1000, height: 700 }, "main");
    await page.getByRole("button", { name: "最大化" }).waitFor();
    expect(backEnd.callsOf("plugin:window|is_maximized")).toHaveLength(2);
  });

  it("moves the window from the row and its filler, never from the buttons", async () => {
    const { page, backEnd } = await open({ storage: accepted });
    const dragging = () => backEnd.commands().filter((c) => /start_dragging|internal_toggle_maximize/.test(c));
    await page.getByRole("button", { name: "最小化" }).click();
    await page.mouse.click(600, 20);
    await backEnd.until(() => dragging().length === 1);
    await page.mouse.dblclick(8, 20);
    await backEnd.until(() => dragging().length === 3);
    // The two presses of the double click send their calls at once; they may arrive in either order.
    expect(dragging().sort()).toEqual([
      "plugin:window|internal_toggle_maximize",
      "plugin:window|start_dragging",
      "plugin:window|start_dragging",
    ]);
  });

  it("logs a failed window call and changes nothing else", async () => {
    const { page, backEnd, console } = await open({
      storage: accepted,
      script: (b) => b.answer("plugin:window|minimize", { error: "window main not found" }),
    });
    await page.getByRole("button", { name: "最小化" }).click();
    await backEnd.until(() => backEnd.callsOf("plugin:window|minimize").length === 1);
    await page.waitForFunction(() => true);
    await expect.poll(() => console.join("\n")).toContain("Minimize failed: window main not found");
  });
});

describe("sidebar and views", () => {
  it.each([
    [1023, 72, false],
    [1024, 240, true],
  ])("at %i px the column is %i px wide", async (width, columnWidth, texts) => {
    const { page } = await open({ storage: accepted, viewport: { width, height: 700 } });
    const aside = page.locator("aside");
    expect((await aside.boundingBox())!.width).toBe(columnWidth - 0);
    expect(await page.getByText("链接・本地・AI 分析").isVisible()).toBe(texts);
    expect(await page.locator("nav").getByText("视频下载").isVisible()).toBe(texts);
    expect(await page.getByText("v1.1.0").isVisible()).toBe(texts);
    expect(await page.locator("nav [aria-current] span.rounded-full").isVisible()).toBe(texts);
    expect(await litTab(page)).toBe("本地视频");
  });

  // Each entry's icon colour, the shown tab's marked "*": the shown one alone must stand out.
  const iconColours = (page: Page) =>
    page.locator("aside button").evaluateAll((buttons) =>
      buttons.map((b) => `${getComputedStyle(b.querySelector("svg")!).color}${b.getAttribute("aria-current") ? "*" : ""}`),
    );
  const TAB_LABELS = ["本地视频", "Zaliqo链接", "视频下载", "知识库", "任务队列", "关于软件", "系统设置"];

  it.each([
    [1000, 700],
    [1200, 800],
  ])("at %i x %i the shown tab stands out from the others, the settings entry too", async (width, height) => {
    const { page } = await open({ storage: accepted, viewport: { width, height } });
    for (const label of TAB_LABELS) {
      await page.locator("aside").getByRole("button", { name: label, exact: true }).click();
      await expect
        .poll(async () => {
          const colours = await iconColours(page);
          const lit = colours.filter((c) => c.endsWith("*"));
          const others = new Set(colours.filter((c) => !c.endsWith("*")));
          return lit.length === 1 && others.size === 1 && !others.has(lit[0].slice(0, -1)) ? label : colours;
        })
        .toBe(label);
    }
  });

  it("shows one view at a time and keeps the view mounted when its tab is chosen again", async () => {
    const { page } = await open({ storage: accepted });
    await page.locator("main").getByText("本地视频").waitFor();
    await page.getByRole("button", { name: "知识库" }).click();
    await page.locator("main").getByText("知识库管理").waitFor();
    const heading = await page.locator("main h1").elementHandle();
    await page.getByRole("button", { name: "知识库" }).click();
    expect(await heading!.evaluate((node) => node.isConnected)).toBe(true);
    await page.getByRole("button", { name: "系统设置" }).click();
    await page.locator("main").getByText("加载设置失败").waitFor();
    expect(await litTab(page)).toBeNull();
  });

  it('switches to the task view only for the "navigate" payload "/tasks", also under the terms dialog', async () => {
    const { page, emit } = await open({ script: (b) => b.answer("check_agreement_accepted", { value: false }) });
    await page.locator('[role="dialog"]').waitFor();
    for (const payload of ["tasks", "/settings", { path: "/tasks" }]) await emit("navigate", payload);
    expect(await litTab(page)).toBe("本地视频");
    await emit("navigate", "/tasks");
    await expect.poll(() => litTab(page)).toBe("任务队列");
    await expect.poll(() => mainText(page)).toContain("任务队列");
  });

  it("fetches the other views when idle: two once painted and 1 s later, three 2 s after those arrived, About never", async () => {
    // App has mounted once the sidebar shows; the page clock has not moved since.
    const { page, server } = await open({ storage: accepted, clock: true });
    await expect.poll(() => viewChunks(server.requested)).toEqual(["LocalVideo"]);
    // The first frame comes 16 ms in; the second counts from there, and idle time follows (under 50 ms).
    await page.clock.runFor(999);
    await page.waitForTimeout(200);
    expect(viewChunks(server.requested)).toHaveLength(1);
    await page.clock.runFor(100);
    await expect.poll(() => viewChunks(server.requested).slice(1).sort()).toEqual(["VideoDownload", "ZaliqoLink"]);
    // The 2 s count starts once both modules are in the page, a little after they were asked for.
    await timerSet(page, 2000);
    await page.clock.runFor(1999);
    expect(viewChunks(server.requested)).toHaveLength(3);
    await page.clock.runFor(100);
    await expect
      .poll(() => viewChunks(server.requested).slice(3).sort())
      .toEqual(["KnowledgeBase", "Settings", "TaskHistory"]);
    await page.clock.runFor(10_000);
    expect(viewChunks(server.requested)).not.toContain("About");
    // Preloaded views are not fetched again when shown.
    await page.getByRole("button", { name: "知识库" }).click();
    await page.clock.runFor(1000);
    await page.locator("main").getByText("知识库管理").waitFor();
    expect(viewChunks(server.requested).filter((name) => name === "KnowledgeBase")).toHaveLength(1);
  });

  it("paints the shell and its start view in one render: no loader before, no view spinner between", async () => {
    const { page } = await open({ storage: accepted });
    await page.addInitScript(() => {
      const seen = { first: "", spinner: false };
      (window as unknown as { __shellStart: typeof seen }).__shellStart = seen;
      new MutationObserver(() => {
        seen.spinner ||= !!document.querySelector("[data-view-loading]");
        if (seen.first || !document.getElementById("root")?.firstChild) return;
        seen.first = `nav ${!!document.querySelector("nav")}, view ${!!document.querySelector("main h1")}`;
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    await page.locator("main h1").waitFor();
    expect(await page.evaluate(() => (window as unknown as { __shellStart: unknown }).__shellStart)).toEqual({
      first: "nav true, view true",
      spinner: false,
    });
  });

  it("a view module that cannot be fetched shows the error panel; 重试 fetches it again", async () => {
    const { page, server, console } = await open({ storage: accepted });
    server.failNext("About-");
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("出错了").waitFor();
    expect(await page.getByRole("button", { name: "最小化" }).count()).toBe(0);
    expect(console.join("\n")).toContain("ErrorBoundary caught an error:");
    await page.getByRole("button", { name: "重试" }).click();
    await page.getByText("本地化视频分析工具").waitFor();
    expect(await litTab(page)).toBe("关于软件");
  });
});

describe("subscriptions", () => {
  it("one confirmed after its subscriber unmounted is ended, and its events reach nobody", async () => {
    const { page, backEnd, server, emit } = await open({
      storage: accepted,
      script: (b) => b.answer("plugin:event|listen", { hold: true }),
    });
    await backEnd.until(() => backEnd.held.some((h) => h.args.event === "pelmora:window-resized"));
    const resized = backEnd.held.find((h) => h.args.event === "pelmora:window-resized")!;

    // The title bar goes with the layout when the error panel replaces it.
    server.failNext("About-");
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("出错了").waitFor();
    backEnd.held.forEach((h) => h.release());
    // The start view went at the tab switch and ends its own subscription meanwhile.
    const resizeUnlistens = () => backEnd.callsOf("plugin:event|unlisten").filter((a) => a.event === "pelmora:window-resized");
    await backEnd.until(() => resizeUnlistens().length === 1);
    expect(resizeUnlistens()).toEqual([{ event: "pelmora:window-resized", eventId: expect.any(Number) }]);
    expect(resized.args.target).toEqual({ kind: "Window", label: "main" });
    expect(backEnd.targets("pelmora:window-resized", "main")).toEqual([]);

    // "navigate" belongs to App, which lives on.
    expect(backEnd.targets("navigate")).toHaveLength(1);
    const asked = backEnd.callsOf("plugin:window|is_maximized").length;
    await emit("pelmora:window-resized", { width: 1, height: 1 }, "main");
    await page.waitForTimeout(100);
    expect(backEnd.callsOf("plugin:window|is_maximized")).toHaveLength(asked);
  });
});

describe("AppStore over reloads", () => {
  it("keeps theme and settings, never the tab", async () => {
    const settings = {
      defaultExportPath: "/home/u/导出",
      gpuEnabled: false,
      aiProvider: "deepseek",
      lmStudioUrl: "http://localhost:1234",
      requestInterval: 500,
    };
    const { page } = await open({
      storage: { ...accepted, "app-storage": JSON.stringify({ state: { theme: "light", settings }, version: 0 }) },
    });
    await page.getByRole("button", { name: "关于软件" }).click();
    const written = await page.evaluate(() => localStorage.getItem("app-storage"));
    expect(written).toBe(JSON.stringify({ state: { theme: "light", settings }, version: 0 }));
    await page.reload();
    await page.locator("nav").waitFor();
    expect(await litTab(page)).toBe("本地视频");
    await page.getByRole("button", { name: "任务队列" }).click();
    expect(await page.evaluate(() => localStorage.getItem("app-storage"))).toBe(written);
  });
});

describe("looks", () => {
  it.each([WIDE, NARROW])("the start view at %j", async (viewport) => {
    const { page, shot, console } = await open({ storage: accepted, viewport });
    await page.locator("main h1").waitFor();
    await page.waitForTimeout(500);
    await shot("shell-start");
    expect(console.filter((line) => line.startsWith("error") || line.startsWith("pageerror"))).toEqual([]);
  });
});
