// Run from ui/ (see run.sh): the benchmark uses the end-to-end harness.
export default {
  test: {
    include: ["../bench/ui_start/*.bench.ts"],
    globals: true,
    environment: "node",
    pool: "forks",
    testTimeout: 600_000,
    hookTimeout: 120_000,
    setupFiles: ["e2e/harness/setup.ts"],
  },
};
