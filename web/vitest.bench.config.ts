import { defineConfig } from "vitest/config";

// The page benchmarks (bench/pages): the built pages in Debian's Chromium with the
// page tests' harness. Never part of the test suite; one file at a time, so the
// timings do not share the machine with another browser.
export default defineConfig({
  test: {
    dir: "../bench/pages",
    include: ["**/*.pagebench.ts"],
    environment: "node",
    globalSetup: ["tests/page/globalSetup.ts"],
    testTimeout: 3_600_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    disableConsoleIntercept: true,
  },
});
