// Run from ui/ (see run.sh): the benchmark uses the end-to-end harness.
export default {
  test: {
    include: ["../bench/first_images/*.bench.ts"],
    globals: true,
    environment: "node",
    pool: "forks",
    testTimeout: 0,
    hookTimeout: 120_000,
    setupFiles: ["e2e/harness/setup.ts"],
  },
};
