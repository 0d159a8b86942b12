import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { existsSync } from "node:fs";
import { build } from "vite";
import { DIST_DIR, FIXTURE_DIST_DIR, FIXTURE_SOURCE_DIR, PROFILED_DIST_DIR, WEB_DIR } from "./harness/paths";

// The page tests run against the built front end; the shared components that no
// view uses yet are checked on a small fixture page built here from the same sources.
export default async function setup() {
  if (!existsSync(`${DIST_DIR}index.html`)) {
    throw new Error(`no built front end in ${DIST_DIR}: run \`npm run build\` (or \`make build\`) first`);
  }
  await build({
    configFile: false,
    logLevel: "warn",
    root: FIXTURE_SOURCE_DIR,
    plugins: [react(), tailwindcss()],
    // React's development build: strict mode mounts every effect twice, as during development.
    mode: "development",
    define: { "process.env.NODE_ENV": JSON.stringify("development") },
    build: { outDir: FIXTURE_DIST_DIR, emptyOutDir: true, reportCompressedSize: false, minify: false },
  });
  // The app as shipped but with the profiling renderer, which calls React's Profiler
  // callbacks: the render-count tests read them.
  await build({
    configFile: `${WEB_DIR}vite.config.ts`,
    logLevel: "warn",
    resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] },
    build: { outDir: PROFILED_DIST_DIR, emptyOutDir: true },
  });
}
