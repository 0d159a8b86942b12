import { mkdir, readFile } from "node:fs/promises";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";
import { IPC_PATH, startAppServer, type AppServer } from "./appServer";
import { ScriptedBackEnd } from "./backEnd";
import { noteTimers } from "./timers";
import { ARTEFACTS_DIR, DIST_DIR, HOST_SCRIPTS_DIR } from "./paths";

export const CHROMIUM = process.env.PELMORA_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // Each page opens on an origin of its own under localhost (see usePages).
  "--host-resolver-rules=MAP *.localhost 127.0.0.1",
];

export const WIDE = { width: 1200, height: 800 };
export const NARROW = { width: 900, height: 600 };

export interface OpenOptions {
  // Local storage as the page finds it on its first load (not on reloads).
  storage?: Record<string, string>;
  viewport?: { width: number; height: number };
  colorScheme?: "light" | "dark";
  // The page's time zone and locale (the machine's by default).
  timezoneId?: string;
  locale?: string;
  // Installs a paused page clock before the page loads; the test then runs time,
  // once the page has set the timer it means to run out (timers.ts).
  clock?: boolean;
  // Date.now() and new Date() answer this time (ms) from the start; timers run as usual.
  fixedTime?: number;
  // Scripts the back end before the page loads.
  script?: (backEnd: ScriptedBackEnd) => void;
  // Waits for the shell's navigation to render (default true).
  waitForShell?: boolean;
  path?: string;
}

export interface OpenPage {
  page: Page;
  backEnd: ScriptedBackEnd;
  server: AppServer;
  // Console lines "type: text" and uncaught page errors, in order.
  console: string[];
  // Sends an event the way the host does: through the bridge's delivery function.
  emit(event: string, payload: unknown, window?: string): Promise<void>;
  // Saves a screenshot under the build folder; answers its path.
  shot(name: string): Promise<string>;
}

// The host's scripts, exactly as the desktop layer injects them, pointed at the harness.
async function hostScripts(origin: string, label: string): Promise<string[]> {
  const read = (name: string) => readFile(`${HOST_SCRIPTS_DIR}${name}`, "utf8");
  const bridge = (await read("bridge.js"))
    .replaceAll("IPC_ENDPOINT", JSON.stringify(`${origin}${IPC_PATH}`))
    .replaceAll("WINDOW_LABEL", JSON.stringify(label));
  return [bridge, await read("drag_region.js"), await read("link_opener.js")];
}

// A context with a page clock, a time zone, a locale or a colour scheme of its own.
function needsOwnContext(options: OpenOptions): boolean {
  return (
    options.clock === true ||
    options.fixedTime !== undefined ||
    options.timezoneId !== undefined ||
    options.locale !== undefined ||
    (options.colorScheme ?? "light") !== "light"
  );
}

// One Chromium per test file; each page gets a fresh back end and server state. A new
// browser context costs a loaded machine seconds, so pages share one unless their
// options need their own; each page loads from an origin of its own (o<n>.localhost),
// which gives it empty storage and no permission granted to an earlier page.
export function usePages(root = DIST_DIR) {
  let browser: Browser;
  let server: AppServer;
  let shared: BrowserContext | undefined;
  let backEnd = new ScriptedBackEnd();
  let opened = 0;
  const contexts: BrowserContext[] = [];
  const pages: Page[] = [];

  const newContext = (options: OpenOptions) =>
    browser.newContext({
      viewport: WIDE,
      colorScheme: options.colorScheme ?? "light",
      timezoneId: options.timezoneId,
      locale: options.locale,
    });

  beforeAll(async () => {
    browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS, headless: true });
    server = await startAppServer(root, () => backEnd);
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.close()));
    await Promise.all(contexts.splice(0).map((c) => c.close()));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  return async function open(options: OpenOptions = {}): Promise<OpenPage> {
    backEnd = new ScriptedBackEnd();
    options.script?.(backEnd);
    server.requested.length = 0;
    let context: BrowserContext;
    if (needsOwnContext(options)) {
      context = await newContext(options);
      contexts.push(context);
    } else {
      shared ??= await newContext({});
      context = shared;
    }
    const page = await context.newPage();
    pages.push(page);
    if (options.viewport) await page.setViewportSize(options.viewport);
    const origin = server.originNamed(`o${++opened}`);
    for (const script of await hostScripts(origin, "main")) await page.addInitScript(script);
    if (options.storage) {
      await page.addInitScript((items: Record<string, string>) => {
        if (sessionStorage.getItem("__harness_seeded")) return;
        sessionStorage.setItem("__harness_seeded", "1");
        for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
      }, options.storage);
    }
    const consoleLines: string[] = [];
    page.on("console", (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
    page.on("pageerror", (error) => consoleLines.push(`pageerror: ${error.message}`));
    if (options.clock) {
      // Paused from the start: no page timer fires unless the test runs the clock.
      const start = Date.UTC(2026, 0, 1);
      await page.clock.install({ time: start });
      await page.clock.pauseAt(start + 1000);
      await page.addInitScript(noteTimers);
    }
    if (options.fixedTime !== undefined) await page.clock.setFixedTime(options.fixedTime);
    await page.goto(`${origin}${options.path ?? "/"}`);
    if (options.waitForShell ?? true) await page.locator("nav").waitFor();

    const current = backEnd;
    return {
      page,
      backEnd: current,
      server,
      console: consoleLines,
      emit: (event, payload, window) =>
        page.evaluate(
          ([e, p, t]) => (window as unknown as HostWindow).__PELMORA__.deliver(e, p, t),
          [event, payload, current.targets(event, window)] as const,
        ),
      shot: async (name) => {
        await mkdir(ARTEFACTS_DIR, { recursive: true });
        const size = page.viewportSize()!;
        const path = `${ARTEFACTS_DIR}/${name}-${size.width}x${size.height}.png`;
        await page.screenshot({ path });
        return path;
      },
    };
  };
}

interface HostWindow {
  __PELMORA__: { deliver(event: string, payload: unknown, targets: readonly (readonly [number, number])[]): void };
}
