import { existsSync } from "node:fs";
import { build } from "vite";
import { DIST_DIR, WEB_DIR } from "./harness/paths";

// The page tests run against the built front end, the shared components that no view
// uses yet on a small fixture page, and the render counts on a profiling build of the
// app. CTest builds the last two once for all its page tests (npm run build:page-fixtures).
export default async function setup() {
  if (!existsSync(`${DIST_DIR}index.html`)) {
    throw new Error(`no built front end in ${DIST_DIR}: run \`npm run build\` (or \`make build\`) first`);
  }
  if (process.env.PELMORA_PAGE_FIXTURES_BUILT === "1") return;
  for (const config of ["vite.page-fixture.config.ts", "vite.page-profiled.config.ts"]) {
    await build({ configFile: `${WEB_DIR}${config}` });
  }
}
