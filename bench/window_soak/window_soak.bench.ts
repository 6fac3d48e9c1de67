// The window under heavy page-image traffic for a long time, with every core
// kept busy (see run.sh). Each window repeats, until the time is up:
//   grid       a long document's page grid scrolled to random places every
//              120 ms for 20 s: each jump asks for the cards in view and
//              cancels those scrolled away;
//   requests   page images asked for straight through the bridge, 16 at a
//              time at random pages and widths, half of them cancelled
//              after a random moment, for 15 s;
//   screens    crop, signature, editor and split opened on the file and left
//              after a moment, their pages still being drawn.
// The files alternate between the 1,221-page manual and the 300-photo file.
// A window whose program died is counted, its core file (if the system wrote
// one into the window's working folder) named, and started again. At the end
// the kernel lines logged meanwhile about crashed processes are printed, and
// the run fails if any program died.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";
import { expect } from "vitest";

import { appBinary, startApp, type App } from "../../ui/e2e/harness/app";
import { chooseFiles, goHome, openTool } from "../../ui/e2e/harness/forms";

const MANUAL = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";
const MINUTES = Number(process.env.SOAK_MINUTES ?? 15);
const BUSY_PER_CORE = Number(process.env.SOAK_BUSY_PER_CORE ?? 3);
const RATIOS = (process.env.SOAK_RATIOS ?? "1,2").split(",").map(Number);

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// --- the machine's load and the kernel log ------------------------------------

function startBusyLoops(count: number): ChildProcess[] {
  return Array.from({ length: count }, () => spawn("/bin/sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
}

function stopBusyLoops(loops: ChildProcess[]) {
  for (const loop of loops) if (loop.pid) process.kill(loop.pid, "SIGKILL");
}

function kernelLog(): string[] {
  try {
    return execFileSync("dmesg", { encoding: "utf8" }).split("\n");
  } catch (error) {
    return [`(the kernel log could not be read: ${error instanceof Error ? error.message : error})`];
  }
}

const CRASH_LINE = /segfault|trap|general protection|Out of memory|Killed process/i;

// --- the program of one window ------------------------------------------------

/** The program whose display is `display` (each window has a display of its own). */
function programOf(display: string): number {
  const binary = realpathSync(appBinary());
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== binary) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`DISPLAY=${display}`)) return Number(entry);
    } catch {
      // not ours, or gone
    }
  }
  return 0;
}

function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

// --- what each window does ------------------------------------------------------

interface Counts {
  asked: number;
  answered: number;
  cancelled: number;
  failed: number;
}

type Step = (app: App, file: string, ratio: number, counts: Counts) => Promise<void>;

async function grid(app: App, file: string) {
  await openTool(app, "Remove Pages");
  await chooseFiles(app, file);
  await app.driver.wait(async () => (await app.driver.findElements(By.css(".thumb-grid"))).length > 0, 60_000);
  await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const box = document.querySelector(".thumb-grid").parentElement.parentElement;
    const end = performance.now() + 20000;
    const jump = () => {
      if (performance.now() > end) return done();
      box.scrollTop = Math.random() * box.scrollHeight;
      setTimeout(jump, 120);
    };
    jump();`);
  await goHome(app);
}

async function requests(app: App, file: string, ratio: number, counts: Counts) {
  const got = (await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const [file, ratio] = [arguments[0], arguments[1]];
     const counts = { asked: 0, answered: 0, cancelled: 0, failed: 0 };
     const end = performance.now() + 15000;
     const invoke = window.__ZARVO__.invoke;
     const one = async () => {
       while (performance.now() < end) {
         const requestId = "soak-" + Math.random().toString(36).slice(2);
         const page = 1 + Math.floor(Math.random() * 300);
         const width = [200, 600, 800][Math.floor(Math.random() * 3)] * ratio;
         counts.asked++;
         const asked = invoke("generate_page_thumbnails", { filePath: file, thumbnailWidth: width, firstPage: page, lastPage: page, requestId });
         if (Math.random() < 0.5) setTimeout(() => invoke("cancel_page_thumbnails", { requestId }).catch(() => {}), Math.random() * 400);
         try {
           await asked;
           counts.answered++;
         } catch (error) {
           if (/hủy/.test(String(error))) counts.cancelled++;
           else counts.failed++;
         }
       }
     };
     Promise.all(Array.from({ length: 16 }, one)).then(() => done(counts));`,
    file,
    ratio,
  )) as Counts;
  for (const key of Object.keys(counts) as (keyof Counts)[]) counts[key] += got[key];
}

async function screens(app: App, file: string) {
  for (const title of ["Crop PDF", "Sign PDF", "Edit PDF", "Split PDF"]) {
    await openTool(app, title);
    await chooseFiles(app, file);
    await sleep(1500);
    await goHome(app);
  }
}

const STEPS: [string, Step][] = [
  ["grid", grid],
  ["requests", requests],
  ["screens", screens],
];

interface WindowResult {
  ratio: number;
  steps: number;
  deaths: string[];
  stepErrors: string[];
  counts: Counts;
}

async function soakWindow(ratio: number, files: string[], until: number, started: number): Promise<WindowResult> {
  const cwd = mkdtempSync(join(tmpdir(), `zarvo-soak-${ratio}x-`));
  const start = async () => {
    const app = await startApp({ env: { GDK_SCALE: String(ratio) }, cwd });
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    return app;
  };
  const result: WindowResult = { ratio, steps: 0, deaths: [], stepErrors: [], counts: { asked: 0, answered: 0, cancelled: 0, failed: 0 } };
  let app = await start();
  let program = programOf(app.display);
  while (Date.now() < until) {
    const [name, step] = STEPS[result.steps % STEPS.length];
    const file = files[Math.floor(result.steps / STEPS.length) % files.length];
    let failure = "";
    try {
      await step(app, file, ratio, result.counts);
    } catch (error) {
      failure = error instanceof Error ? error.message.split("\n")[0] : String(error);
    }
    result.steps++;
    const minute = ((Date.now() - started) / 60_000).toFixed(1);
    if (!alive(program)) {
      const cores = readdirSync(cwd).filter((name) => name.startsWith("core"));
      result.deaths.push(`minute ${minute}, ${name} on ${file}; core files: ${cores.map((core) => join(cwd, core)).join(", ") || "none"}`);
      await app.quit().catch(() => undefined);
      app = await start();
      program = programOf(app.display);
    } else if (failure) {
      result.stepErrors.push(`minute ${minute}, ${name}: ${failure}`);
      await goHome(app).catch(() => undefined);
    }
  }
  await app.quit();
  // The folder stays only for the core files it holds.
  if (result.deaths.length === 0 || readdirSync(cwd).length === 0) rmSync(cwd, { recursive: true, force: true });
  return result;
}

it("keeps the window alive under heavy page-image traffic on a busy machine", async () => {
  if (!existsSync(MANUAL)) throw new Error(`${MANUAL} is missing: apt-get install texlive-latex-base-doc`);
  const folder = join(process.env.TMPDIR ?? "/tmp", "zarvo-long-document-bench");
  const made = execFileSync("/usr/bin/python3", [fileURLToPath(new URL("../long_document_ui/make_files.py", import.meta.url)), folder], {
    encoding: "utf8",
  });
  const photos = made.trim().split("\n")[1];

  const logBefore = kernelLog().length;
  const loops = startBusyLoops(cpus().length * BUSY_PER_CORE);
  const started = Date.now();
  let results: WindowResult[];
  try {
    results = await Promise.all(RATIOS.map((ratio) => soakWindow(ratio, [MANUAL, photos], started + MINUTES * 60_000, started)));
  } finally {
    stopBusyLoops(loops);
  }
  const ran = ((Date.now() - started) / 60_000).toFixed(1);
  const logged = kernelLog().slice(Math.max(0, logBefore - 1)).filter((line) => CRASH_LINE.test(line));

  const lines = [
    "",
    `ran ${ran} min with ${loops.length} busy loops on ${cpus().length} cores`,
    ...results.flatMap((r) => [
      `ratio ${r.ratio}: ${r.deaths.length} deaths in ${r.steps} steps; page images asked ${r.counts.asked}, ` +
        `answered ${r.counts.answered}, cancelled ${r.counts.cancelled}, failed ${r.counts.failed}`,
      ...r.deaths.map((death) => `  died: ${death}`),
      ...r.stepErrors.slice(0, 10).map((error) => `  step failed (program alive): ${error}`),
    ]),
    `kernel log meanwhile: ${logged.length === 0 ? "nothing about crashed processes" : ""}`,
    ...logged.map((line) => `  ${line}`),
    "",
  ];
  console.log(lines.join("\n"));
  expect(results.flatMap((r) => r.deaths)).toEqual([]);
});
