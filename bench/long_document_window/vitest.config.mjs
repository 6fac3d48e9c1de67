// Run from ui/ (see run.sh): the benchmark uses the end-to-end harness.
export default {
  test: {
    include: ["../bench/long_document_window/*.bench.ts"],
    globals: true,
    environment: "node",
    pool: "forks",
    testTimeout: 3_600_000,
    hookTimeout: 120_000,
    setupFiles: ["e2e/harness/setup.ts"],
  },
};
