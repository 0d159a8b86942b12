import { defineConfig } from "vitest/config";

// The built pages in Debian's Chromium, driven through playwright-core.
export default defineConfig({
  test: {
    include: ["tests/page/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/page/globalSetup.ts"],
    testTimeout: 180_000,
    hookTimeout: 180_000,
    maxWorkers: 2,
    restoreMocks: true,
    // A loaded CI machine can take seconds to paint; the assertions still wait for exact states.
    expect: { poll: { timeout: 30_000 } },
    reporters: ["dot"],
  },
});
