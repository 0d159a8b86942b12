import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { FIXTURE_DIST_DIR, FIXTURE_SOURCE_DIR } from "./tests/page/harness/paths.ts";

// The small page that shows the shared components no view uses yet, for the page tests.
export default defineConfig({
  logLevel: "warn",
  root: FIXTURE_SOURCE_DIR,
  plugins: [react(), tailwindcss()],
  // React's development build: strict mode mounts every effect twice, as during development.
  mode: "development",
  define: { "process.env.NODE_ENV": JSON.stringify("development") },
  build: { outDir: FIXTURE_DIST_DIR, emptyOutDir: true, reportCompressedSize: false, minify: false },
});
