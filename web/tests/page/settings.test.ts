import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ScriptedBackEnd } from "./harness/backEnd";
import { NARROW, usePages, WIDE, type OpenOptions } from "./harness/browser";
import { ACCEPTED, openTab, shownToasts, toastTitled } from "./harness/pageTools";
import { SAVED, SPEECH } from "./settingsFixtures";

const open = usePages();


function withSettings(settings: object = SAVED, more?: (b: ScriptedBackEnd) => void) {
  return (b: ScriptedBackEnd) => {
    b.answer("get_settings", { value: settings });
    b.answer("check_lm_studio", { value: false });
    more?.(b);
  };
}

const openSettings = (options: OpenOptions = {}, ready = "保存设置") => openTab(open, "系统设置", ready, options);
const field = (page: Page, label: string) => page.getByLabel(label, { exact: true });
const saveButton = (page: Page) => page.getByRole("button", { name: "保存设置" });
const appCopy = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("app-storage") ?? "null")?.state?.settings ?? null);
const probeLine = (page: Page) => page.getByText(/^(检测中\.\.\.|LM Studio 运行中|LM Studio 未运行，请先启动)$/);

describe("settings page", () => {
  it("loads once, mirrors six members into AppStore and saves all fourteen keys with the edits", async () => {
    const { page, backEnd } = await openSettings({
      script: withSettings(SAVED, (b) => b.answerOnce("plugin:dialog|open", { value: null })),
    });
    expect(backEnd.callsOf("get_settings")).toEqual([{}]);
    expect(await appCopy(page)).toEqual({
      defaultExportPath: "/home/lin/视频导出",
      gpuEnabled: false,
      aiProvider: "lmstudio",
      lmStudioUrl: "http://localhost:1234",
      requestInterval: 1000,
      maxRetries: 3,
    });

    // A cancelled folder dialog changes nothing; a chosen folder replaces the path.
    await page.getByRole("button", { name: "浏览" }).click();
    await backEnd.until(() => backEnd.callsOf("plugin:dialog|open").length === 1);
    backEnd.answerOnce("plugin:dialog|open", { value: "/home/lin/新目录" });
    await page.getByRole("button", { name: "浏览" }).click();
    await expect.poll(() => page.locator("#default-export-path").inputValue()).toBe("/home/lin/新目录");
    expect(backEnd.callsOf("plugin:dialog|open")).toEqual([
      { options: { directory: true, multiple: false, title: "选择默认导出目录" } },
      { options: { directory: true, multiple: false, title: "选择默认导出目录" } },
    ]);

    // Numbers: leading digits, fallbacks for 0 and nothing, values beyond the stepper kept.
    // A field shows what was typed until it is left, then its reading.
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);
    expect(await field(page, "CPU 处理线程数").getAttribute("max")).toBe(String(cores));
    await field(page, "CPU 处理线程数").fill("2.5");
    expect(await field(page, "CPU 处理线程数").inputValue()).toBe("2.5");
    await field(page, "CPU 处理线程数").blur();
    expect(await field(page, "CPU 处理线程数").inputValue()).toBe("2");
    await field(page, "CPU 处理线程数").fill("0");
    await field(page, "CPU 处理线程数").blur();
    expect(await field(page, "CPU 处理线程数").inputValue()).toBe("4");
    await field(page, "CPU 处理线程数").fill("50");
    await field(page, "请求间隔 (毫秒)").fill("");
    await field(page, "请求间隔 (毫秒)").blur();
    expect(await field(page, "请求间隔 (毫秒)").inputValue()).toBe("1000");
    await field(page, "请求间隔 (毫秒)").fill("2e3");
    await field(page, "最大重试次数").fill("");
    await field(page, "最大重试次数").blur();
    expect(await field(page, "最大重试次数").inputValue()).toBe("3");
    await field(page, "最大重试次数").press("ArrowUp");
    await field(page, "最大重试次数").press("ArrowUp");
    expect(await field(page, "最大重试次数").inputValue()).toBe("5");
    for (let i = 0; i < 8; i++) await field(page, "最大重试次数").press("ArrowUp");
    expect(await field(page, "最大重试次数").inputValue()).toBe("10");

    await saveButton(page).click();
    expect(await toastTitled(page, "保存成功")).toEqual({ variant: "default", title: "保存成功", description: "设置已更新" });
    const sent = backEnd.callsOf("save_settings");
    expect(sent).toHaveLength(1);
    const expected = {
      ...SAVED,
      default_export_path: "/home/lin/新目录",
      gpu_threads: 50,
      request_interval: 2,
      max_retries: 10,
    };
    expect(sent[0]).toEqual({ settings: expected });
    expect(Object.keys(sent[0].settings as object)).toEqual(Object.keys(SAVED));
    expect(await appCopy(page)).toMatchObject({ defaultExportPath: "/home/lin/新目录", requestInterval: 2, maxRetries: 10 });

    // Saving without a change sends everything again; the page never reads back.
    await saveButton(page).click();
    await backEnd.until(() => backEnd.callsOf("save_settings").length === 2);
    expect(backEnd.callsOf("save_settings")[1]).toEqual({ settings: expected });
    expect(backEnd.callsOf("get_settings")).toHaveLength(1);
  });

  it('shows only "加载设置失败" when the data layer is not up, with the error toast', async () => {
    const { page, backEnd, console, shot } = await openSettings(
      { script: (b) => b.answer("get_settings", { error: "配置管理器未初始化" }) },
      "加载设置失败",
    );
    expect(await toastTitled(page, "加载设置失败")).toEqual({
      variant: "error",
      title: "加载设置失败",
      description: "配置管理器未初始化",
    });
    expect(await page.locator("main").innerText()).toBe("加载设置失败");
    expect(console.join("\n")).toContain("加载设置失败: 配置管理器未初始化");
    // Only the tab switch wrote AppStore: the defaults, untouched by the failed load.
    expect(await appCopy(page)).toEqual({
      defaultExportPath: "",
      gpuEnabled: true,
      aiProvider: "lmstudio",
      lmStudioUrl: "http://localhost:1234",
      requestInterval: 1000,
      maxRetries: 3,
    });
    expect(backEnd.callsOf("check_lm_studio")).toEqual([]);
    await page.waitForTimeout(600);
    await shot("settings-load-failed");
  });

  it("a refused save keeps the edits and AppStore as they were; the save shows its busy state", async () => {
    const refusal = "invalid args `settings` for command `save_settings`: max_retries: invalid value: integer `-2`, expected u32";
    const { page, backEnd } = await openSettings({
      script: withSettings(SAVED, (b) => b.answer("save_settings", { hold: true })),
    });
    const before = await appCopy(page);
    await field(page, "最大重试次数").fill("-2");
    await saveButton(page).click();
    await backEnd.until(() => backEnd.held.length === 1);
    const busy = page.getByRole("button", { name: "保存中..." });
    expect(await busy.isDisabled()).toBe(true);
    backEnd.held[0].fail(refusal);
    expect(await toastTitled(page, "保存失败")).toEqual({ variant: "error", title: "保存失败", description: refusal });
    expect(await field(page, "最大重试次数").inputValue()).toBe("-2");
    expect(await appCopy(page)).toEqual(before);
    expect(backEnd.held[0].args).toEqual({ settings: { ...SAVED, max_retries: -2 } });

    // Mended and saved again from the same copy.
    await field(page, "最大重试次数").fill("4");
    await saveButton(page).click();
    await backEnd.until(() => backEnd.held.length === 2);
    backEnd.held[1].release(null);
    await toastTitled(page, "保存成功");
    expect(backEnd.held[1].args).toEqual({ settings: { ...SAVED, max_retries: 4 } });
    expect((await appCopy(page)).maxRetries).toBe(4);
  });

  it("a number field keeps a typed minus sign while it is edited and reads the text on leaving and on save", async () => {
    const { page, backEnd } = await openSettings({ script: withSettings(SAVED) });
    const retries = field(page, "最大重试次数");
    // Key by key, as a user types: the minus sign stays and the five follows it.
    await retries.fill("");
    await retries.pressSequentially("-5");
    expect(await retries.inputValue()).toBe("-5");
    await retries.blur();
    expect(await retries.inputValue()).toBe("-5");
    const interval = field(page, "请求间隔 (毫秒)");
    await interval.fill("");
    await interval.pressSequentially("-");
    expect(await interval.inputValue()).toBe("");
    await interval.pressSequentially("30");
    expect(await interval.inputValue()).toBe("-30");
    // Saved straight from the field being edited: the save reads it as it stands.
    await saveButton(page).click();
    await backEnd.until(() => backEnd.callsOf("save_settings").length === 1);
    expect(backEnd.callsOf("save_settings")[0]).toEqual({ settings: { ...SAVED, request_interval: -30, max_retries: -5 } });
    // A lone minus sign reads as nothing: the fallback, once the field is left.
    const threads = field(page, "CPU 处理线程数");
    await threads.fill("");
    await threads.pressSequentially("-");
    await threads.blur();
    expect(await threads.inputValue()).toBe("4");
  });

  it("flips the GPU switch with a 3 s toast titled by the state before the click, where the build uses the GPU", async () => {
    const { page } = await open({
      storage: ACCEPTED,
      clock: true,
      script: withSettings(SAVED, (b) => b.answer("get_model_status", { value: { ...SPEECH, gpu_supported: true } })),
    });
    await page.getByRole("button", { name: "系统设置" }).click();
    // Suspense reveals the view on a timer of its own.
    await expect
      .poll(async () => {
        await page.clock.runFor(100);
        return saveButton(page).count();
      })
      .toBe(1);
    const gpu = page.getByRole("switch", { name: "GPU 硬件加速" });
    expect(await gpu.getAttribute("aria-checked")).toBe("false");
    await gpu.click();
    expect(await toastTitled(page, "GPU 加速即将开启")).toEqual({
      variant: "default",
      title: "GPU 加速即将开启",
      description: "请点击右上角的“保存设置”以应用更改。",
    });
    await page.getByText("开启此选项需要您的系统已安装 CUDA Toolkit 和 cuDNN 库。").waitFor();
    await page.clock.runFor(2900);
    expect((await shownToasts(page)).map((t) => t.title)).toEqual(["GPU 加速即将开启"]);
    await page.clock.runFor(200);
    await expect.poll(async () => (await shownToasts(page)).length).toBe(0);
    await gpu.click();
    await toastTitled(page, "GPU 加速即将关闭");
    expect(await gpu.getAttribute("aria-checked")).toBe("false");
    expect(await page.getByText("开启此选项需要您的系统已安装 CUDA Toolkit 和 cuDNN 库。").count()).toBe(0);
  });

  it.each([
    ["says it recognises on the CPU", { value: SPEECH }],
    ["says nothing of the GPU", { value: { ...SPEECH, gpu_supported: undefined } }],
    ["fails", { error: "status unavailable" }],
  ])("shows the GPU switch off and disabled with a note where the speech model's status %s; the setting is kept", async (_, status) => {
    const { page, backEnd } = await openSettings({
      script: withSettings({ ...SAVED, gpu_enabled: true }, (b) => b.answer("get_model_status", status)),
    });
    await backEnd.until(() => backEnd.callsOf("get_model_status").length === 1);
    const gpu = page.getByRole("switch", { name: "GPU 硬件加速" });
    await page.getByText("此版本在 CPU 上进行语音识别，不使用 GPU").waitFor();
    expect(await gpu.getAttribute("aria-checked")).toBe("false");
    expect(await gpu.isDisabled()).toBe(true);
    expect(await page.getByText("仅支持已安装 CUDA 环境的 NVIDIA 显卡").count()).toBe(0);
    expect(await page.getByText("开启此选项需要您的系统已安装 CUDA Toolkit 和 cuDNN 库。").count()).toBe(0);
    await gpu.click({ force: true });
    expect(await gpu.getAttribute("aria-checked")).toBe("false");
    expect((await shownToasts(page)).map((t) => t.title)).toEqual([]);

    // The stored value goes back as it was.
    await saveButton(page).click();
    await toastTitled(page, "保存成功");
    expect(backEnd.callsOf("save_settings")).toEqual([{ settings: { ...SAVED, gpu_enabled: true } }]);
  });

  it("shows the chosen provider's block only; keys are kept per provider and an emptied one is null", async () => {
    const { page, backEnd } = await openSettings({ script: withSettings({ ...SAVED, ai_provider: "openai" }) });
    const key = page.getByLabel("OpenAI API Key");
    expect(await key.inputValue()).toBe("sk-old");
    expect(await key.getAttribute("type")).toBe("password");
    await page.getByRole("button", { name: "显示 API Key" }).click();
    expect(await key.getAttribute("type")).toBe("text");
    expect(await page.getByText("LM Studio 地址").count()).toBe(0);
    expect(await page.getByLabel("Kesmia API Key").count()).toBe(0);
    await key.fill("");

    // The console link goes to the opener.
    await page.getByRole("link", { name: "OpenAI 控制台" }).click();
    await backEnd.until(() => backEnd.callsOf("plugin:opener|open_url").length === 1);
    expect(backEnd.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://platform.openai.com/api-keys" }]);

    await page.getByRole("radio", { name: /DeepSeek/ }).click();
    const deepseek = page.getByLabel("DeepSeek API Key");
    expect(await deepseek.getAttribute("placeholder")).toBe("输入 DeepSeek API Key...");
    expect(await deepseek.inputValue()).toBe("");
    await deepseek.fill("ds-new");
    expect(await page.getByRole("radio", { checked: true }).innerText()).toMatch(/^DeepSeek\s+深度求索 AI 服务$/);
    await saveButton(page).click();
    await backEnd.until(() => backEnd.callsOf("save_settings").length === 1);
    expect(backEnd.callsOf("save_settings")[0].settings).toMatchObject({
      ai_provider: "deepseek",
      kesmia_api_key: "km-1",
      openai_api_key: null,
      deepseek_api_key: "ds-new",
    });
    expect(backEnd.callsOf("check_lm_studio")).toEqual([]);
  });

  it("probes after the load, on choosing LM Studio, on every keystroke and on 检测; each answer sets the status", async () => {
    const { page, backEnd } = await openSettings({
      script: withSettings({ ...SAVED, ai_provider: "kesmia" }, (b) => b.answer("check_lm_studio", { hold: true })),
    });
    const probes = () => backEnd.callsOf("check_lm_studio").length;
    expect(probes()).toBe(0);
    await page.getByRole("radio", { name: /LM Studio/ }).click();
    await backEnd.until(() => probes() === 1);
    expect(await probeLine(page).innerText()).toBe("检测中...");

    const address = page.getByLabel("LM Studio 地址");
    expect(await address.getAttribute("placeholder")).toBe("http://localhost:1234");
    await address.fill("");
    await address.pressSequentially("ab");
    await backEnd.until(() => probes() === 4);
    await page.getByRole("button", { name: "检测" }).click();
    await backEnd.until(() => probes() === 5);
    expect(backEnd.held.map((h) => h.args)).toEqual([{}, {}, {}, {}, {}]);

    // Answers in any order: the last to arrive decides.
    backEnd.held[4].release(true);
    await expect.poll(() => probeLine(page).innerText()).toBe("LM Studio 运行中");
    backEnd.held[0].release(false);
    await expect.poll(() => probeLine(page).innerText()).toBe("LM Studio 未运行，请先启动");
    backEnd.held[2].fail("boom");
    backEnd.held[1].release(true);
    await expect.poll(() => probeLine(page).innerText()).toBe("LM Studio 运行中");
    backEnd.held[3].fail("boom");
    await expect.poll(() => probeLine(page).innerText()).toBe("LM Studio 未运行，请先启动");

    // The emptied address is saved as empty text.
    await address.fill("");
    await saveButton(page).click();
    await backEnd.until(() => backEnd.callsOf("save_settings").length === 1);
    expect(backEnd.callsOf("save_settings")[0].settings).toMatchObject({ ai_provider: "lmstudio", lm_studio_url: "" });
  });

  it("drops unsaved edits when the tab is left and loads anew on return", async () => {
    const { page, backEnd } = await openSettings({ script: withSettings() });
    await backEnd.until(() => backEnd.callsOf("check_lm_studio").length === 1);
    await field(page, "最大重试次数").fill("7");
    await page.getByRole("button", { name: "关于软件" }).click();
    await page.getByText("本地化视频分析工具").waitFor();
    await page.getByRole("button", { name: "系统设置" }).click();
    await saveButton(page).waitFor();
    expect(await field(page, "最大重试次数").inputValue()).toBe("3");
    expect(backEnd.callsOf("get_settings")).toHaveLength(2);
    expect(backEnd.callsOf("check_lm_studio")).toHaveLength(2);
  });
});

describe("settings looks", () => {
  const LOGS = [
    { timestamp: "2026-01-01T08:00:03Z", level: "ERROR", message: "下载失败: HTTP 404 Not Found https://mirror.example/Brenqa/sherpa-onnx-sense-voice/resolve/main/model.onnx" },
    { timestamp: "2026-01-01T08:00:02Z", level: "WARN", message: "secret.key 权限过宽，已改为 0600" },
    { timestamp: "2026-01-01T08:00:01Z", level: "INFO", message: "[Python] 服务已启动 127.0.0.1:38080" },
    { timestamp: "2026-01-01T08:00:00Z", level: "DEBUG", message: "加载设置" },
  ];

  it.each([WIDE, NARROW])("at %j", async (viewport) => {
    const { page, shot, console, emit } = await openSettings({
      viewport,
      script: withSettings({ ...SAVED, gpu_enabled: true }, (b) => {
        b.answer("check_lm_studio", { value: true });
        b.answer("get_model_status", { value: SPEECH });
        b.answer("get_embedding_model_status", {
          value: { name: "BGE-small-zh-v1.5", description: "智源研究院", size_mb: 90, is_installed: false },
        });
        b.answer("download_model", { hold: true });
        b.answer("download_embedding_model", { hold: true });
        b.answer("get_logs", { value: LOGS });
      }),
    });
    await page.getByText("LM Studio 运行中").waitFor();
    const downloads = page.getByRole("button", { name: "下载模型" });
    await downloads.first().click();
    await downloads.last().click();
    await emit("model-download-progress", { file_name: "model.onnx", downloaded_bytes: 396361728, total_bytes: 943718400, progress: 0.42, status: "downloading" });
    await emit("embedding-model-progress", { file_name: "model.onnx", downloaded_bytes: 0, total_bytes: 0, progress: 0, status: "failed" });
    await page.getByText("下载失败: failed").waitFor();
    await page.waitForTimeout(600);
    await shot("settings-top");
    await page.getByRole("region", { name: "性能优化" }).scrollIntoViewIfNeeded();
    await page.waitForTimeout(400);
    await shot("settings-performance");
    await page.getByRole("region", { name: "AI 服务" }).scrollIntoViewIfNeeded();
    await page.waitForTimeout(400);
    await shot("settings-ai");
    await page.getByRole("radio", { name: /ChatGPT/ }).click();
    await page.getByRole("button", { name: "显示 API Key" }).click();
    await page.getByRole("region", { name: "AI 服务" }).scrollIntoViewIfNeeded();
    await page.waitForTimeout(400);
    await shot("settings-ai-key");
    await page.getByRole("button", { name: "展开" }).click();
    await page.getByText("[Python] 服务已启动 127.0.0.1:38080").waitFor();
    await page.locator("[data-log-panel]").scrollIntoViewIfNeeded();
    await page.waitForTimeout(400);
    await shot("settings-logs");
    expect(console.filter((line) => line.startsWith("pageerror") || line.startsWith("error"))).toEqual([]);
  });
});
