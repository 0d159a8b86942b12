import { defineConfig, mergeConfig } from "vite";
import { PROFILED_DIST_DIR } from "./tests/page/harness/paths.ts";
import app from "./vite.config.ts";

// The app as shipped but with the profiling renderer, which calls React's Profiler
// callbacks: the page tests' render counts read them.
export default mergeConfig(
  app,
  defineConfig({
    logLevel: "warn",
    resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] },
    build: { outDir: PROFILED_DIST_DIR, emptyOutDir: true },
  }),
);
