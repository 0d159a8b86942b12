// Renders app/public/favicon.svg into app/public/logo.png (1024 x 1024, transparent
// corners) with Debian's Chromium. Run by hand after changing the drawing:
//   node scripts/render-logo.mjs
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const publicDir = fileURLToPath(new URL("../app/public/", import.meta.url));
const svg = await readFile(`${publicDir}favicon.svg`, "utf8");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const page = await browser.newPage({ viewport: { width: 1024, height: 1024 } });
  await page.setContent(
    `<html><body style="margin:0;background:transparent">` +
      svg.replace("<svg ", '<svg width="1024" height="1024" ') +
      `</body></html>`,
  );
  await page.screenshot({ path: `${publicDir}logo.png`, omitBackground: true });
} finally {
  await browser.close();
}
