// End-to-end tests: the real program driven through WebKitWebDriver. CTest
// runs each e2e/*.e2e.ts file as a test of its own (one process, one driver
// per file); `npm run e2e -- e2e/FILE.e2e.ts` runs one by hand (under
// xvfb-run, with the program built).
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    setupFiles: ["e2e/harness/setup.ts"],
    environment: "node",
    pool: "forks",
    fileParallelism: false,
    // Generous: they only bound a hung run, nothing is timed.
    testTimeout: 180_000,
    hookTimeout: 180_000,
  },
});
