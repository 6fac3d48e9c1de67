// The first page image of each page screen (remove pages' grid, crop,
// signature, editor) from the click on the file zone, in a program started
// afresh for each run and file, with the screens opened one after the other
// on the same file as a user would (grid -> crop -> signature -> editor).
// Goals: each within 3 s, and none without its image past 10 s.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { cpus } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { startApp, type App } from "../../ui/e2e/harness/app";
import { goHome, openTool } from "../../ui/e2e/harness/forms";
import { CANVAS_PAINTED, chooseAndTime, FIRST_CARD_IMAGE, INSTALL, PAGE_ONE_IMAGE } from "../long_document_ui/page_probes";

const MANUAL = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";
const RUNS = Number(process.env.FIRST_IMAGES_RUNS ?? 20);
const BUSY_LOOPS = Number(process.env.FIRST_IMAGES_BUSY_LOOPS ?? cpus().length);
const RATIOS = (process.env.FIRST_IMAGES_RATIOS ?? "1,2").split(",").map(Number);
const FILES = (process.env.FIRST_IMAGES_FILES ?? "source2e,photos").split(",");

const SCREENS: [string, string, string][] = [
  ["grid", "Remove Pages", FIRST_CARD_IMAGE],
  ["crop", "Crop PDF", PAGE_ONE_IMAGE],
  ["signature", "Sign PDF", PAGE_ONE_IMAGE],
  ["editor", "Edit PDF", CANVAS_PAINTED],
];

/** Milliseconds to each screen's first image (-1: none within a minute). */
async function oneRun(ratio: number, file: string): Promise<number[]> {
  const app: App = await startApp({ env: { GDK_SCALE: String(ratio) } });
  try {
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    const times: number[] = [];
    for (const [, title, ready] of SCREENS) {
      await openTool(app, title);
      await app.driver.executeScript(INSTALL);
      times.push((await chooseAndTime(app, file, ready))[0]);
      await goHome(app);
    }
    return times;
  } finally {
    await app.quit();
  }
}

it("times the first page image of each page screen", async () => {
  if (!existsSync(MANUAL)) throw new Error(`${MANUAL} is missing: apt-get install texlive-latex-base-doc`);
  const folder = join(process.env.TMPDIR ?? "/tmp", "zarvo-long-document-bench");
  const made = execFileSync("/usr/bin/python3", [fileURLToPath(new URL("../long_document_ui/make_files.py", import.meta.url)), folder], {
    encoding: "utf8",
  });
  const files = (
    [
      [MANUAL, "source2e"],
      [made.trim().split("\n")[1], "photos"],
    ] as [string, string][]
  ).filter(([, name]) => FILES.includes(name));

  const loops: ChildProcess[] = Array.from({ length: BUSY_LOOPS }, () =>
    spawn("/bin/sh", ["-c", "while :; do :; done"], { stdio: "ignore" }),
  );
  const times = new Map<string, number[]>(); // "ratio file screen" -> ms per run
  try {
    // The ratios side by side, each in windows of its own; runs one after the other.
    await Promise.all(
      RATIOS.map(async (ratio) => {
        for (let run = 0; run < RUNS; run++)
          for (const [file, name] of files) {
            const got = await oneRun(ratio, file);
            SCREENS.forEach(([screen], index) => {
              const key = `ratio ${ratio}, ${name}, ${screen}`;
              times.set(key, [...(times.get(key) ?? []), got[index]]);
            });
          }
      }),
    );
  } finally {
    for (const loop of loops) if (loop.pid) process.kill(loop.pid, "SIGKILL");
  }

  const lines = [`\n${RUNS} runs, ${BUSY_LOOPS} busy loops on ${cpus().length} cores; first image: median / slowest, runs over 3 s, over 10 s`];
  for (const [key, values] of [...times].sort()) {
    const missing = values.filter((value) => value < 0).length;
    const sorted = values.map((value) => (value < 0 ? Infinity : value)).sort((a, b) => a - b);
    const ms = (value: number) => (value === Infinity ? "none in 60 s" : `${(value / 1000).toFixed(2)} s`);
    lines.push(
      `${key.padEnd(34)} ${ms(sorted[Math.floor(sorted.length / 2)])} / ${ms(sorted.at(-1)!)}, ` +
        `${sorted.filter((value) => value > 3000).length} over 3 s, ${sorted.filter((value) => value > 10_000).length} over 10 s` +
        (missing ? ` (${missing} without an image)` : ""),
    );
  }
  console.log(lines.join("\n"));
});
