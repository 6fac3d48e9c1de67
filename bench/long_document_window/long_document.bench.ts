// A long document in the real window, each figure beside the same figure for
// a 3-page file (run.sh explains how to run it):
//   1. time from choosing the file until the first page image shows, on the
//      page grid (Remove Pages), the editor, crop and signature, and until
//      the header shows the page count;
//   2. latency of a card click (selection), a rotation mark (Organize), a
//      split mark (Split) and a pointer move while drawing in the editor:
//      from the input event until the frame that shows the change;
//   3. peak resident memory of the program and of its web process through
//      the grid, the editor and the preview, and what is left after going
//      back to the dashboard;
//   4. the native page-image command on every page (zarvo-invoke, no
//      window): time, and the program's peak memory.
// Elements are found as a user finds them: visible texts, button names and
// the page images. Every wait is bounded by ZARVO_BENCH_WAIT_MS.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import { Origin, type WebElement } from "selenium-webdriver";

import { startApp, type App } from "../../ui/e2e/harness/app";
import { makePdf, scratchDir } from "../../ui/e2e/harness/files";

const MANUAL = process.env.ZARVO_MANUAL ?? "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";
const INVOKE = process.env.ZARVO_INVOKE!;
const WAIT_MS = Number(process.env.ZARVO_BENCH_WAIT_MS ?? 300_000);
const CLICKS = 5;
const DRAW_MOVES = 30;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values: number[]) => (values.length ? [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] : NaN);

// ---------------------------------------------------------------- processes

function procText(pid: number, file: string): string {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return "";
  }
}

/** The program of this app: the zarvo process with the app's own home folder. */
function programPid(app: App): number {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    try {
      if (!readlinkSync(`/proc/${pid}/exe`).endsWith("/zarvo")) continue;
    } catch {
      continue;
    }
    if (procText(pid, "environ").split("\0").includes(`HOME=${app.folders.home}`)) return pid;
  }
  throw new Error("the program's process was not found");
}

function childrenOf(pid: number): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((child) => {
      const stat = procText(child, "stat");
      return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid;
    });
}

function webProcessPid(program: number): number {
  const found = childrenOf(program).find((pid) => procText(pid, "comm").startsWith("WebKitWebProces"));
  if (!found) throw new Error("the web process was not found");
  return found;
}

/** A line of /proc/PID/status in MiB (VmRSS: now, VmHWM: the peak so far). */
function memoryMiB(pid: number, field: "VmRSS" | "VmHWM"): number {
  const match = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(procText(pid, "status"));
  return match ? Number(match[1]) / 1024 : NaN;
}

/** Samples the resident memory of some processes every 50 ms; the peak of each. */
class MemorySampler {
  private peaks = new Map<number, number>();
  private timer?: NodeJS.Timeout;
  constructor(private readonly pids: number[]) {}
  start() {
    this.peaks.clear();
    const sample = () => {
      for (const pid of this.pids) this.peaks.set(pid, Math.max(this.peaks.get(pid) ?? 0, memoryMiB(pid, "VmRSS") || 0));
    };
    sample();
    this.timer = setInterval(sample, 50);
  }
  stop(): number[] {
    clearInterval(this.timer);
    return this.pids.map((pid) => this.peaks.get(pid) ?? NaN);
  }
}

// ---------------------------------------------------------------- in the page

// Clicks the file zone, then waits (frame by frame) until a page image shows
// and, on the page screens, until the header shows the page count. Answers
// [ms to the first image, ms to the count] (null: not within the wait).
const CHOOSE_AND_WAIT = `
  const [wait, wantCount, done] = arguments;
  const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const zone = [...document.querySelectorAll("button")].find((b) => visible(b) &&
    /Click to (select a PDF file|replace)/.test(b.innerText));
  const inView = (e) => { const r = e.getBoundingClientRect(); return r.bottom > 0 && r.top < innerHeight && r.width > 0; };
  const pageImage = () => [...document.images].some((img) => img.complete && img.naturalWidth >= 150 &&
      /^(data:image|blob:)/.test(img.src) && visible(img) && inView(img));
  // The editor paints the page into a canvas: it counts once dark pixels
  // (the page's text) are there, not a blank sheet.
  const paintedCanvas = () => [...document.querySelectorAll("canvas")].some((canvas) => {
    if (canvas.width < 150 || !visible(canvas) || !inView(canvas)) return false;
    try {
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4 * 7) if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 300) return true;
      return false;
    } catch (error) {
      return true; // unreadable pixels: drawn from another origin, so drawn
    }
  });
  const counted = () => [...document.querySelectorAll("header")].some((h) => /— [1-9][0-9,.]* pages/.test(h.innerText));
  const started = performance.now();
  let image = null, count = null;
  zone.click();
  const poll = () => {
    const now = performance.now() - started;
    if (image === null && (pageImage() || paintedCanvas())) image = now;
    if (count === null && counted()) count = now;
    if ((image !== null && (count !== null || !wantCount)) || now > wait) return done([image, count]);
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);`;

// The card of page n: the smallest element around its page image that also
// shows its number.
const CARD_OF = `
  const cardOf = (n) => {
    const img = document.querySelector('img[alt="Page ' + n + '"]');
    for (let e = img; e; e = e.parentElement) if (new RegExp("(^|\\\\s)" + n + "(\\\\s|$)").test(e.innerText)) return e;
    return null;
  };`;

// Arms a probe: the first change of the watched element stops the clock at
// the next frame; the clock runs from the input event just before it (the
// press or the click, whichever the screen answers).
// window.__latency resolves with the milliseconds (null after 30 s).
const ARM_CHANGE_PROBE = `
  const watched = arguments[0];
  window.__latency = new Promise((resolve) => {
    let start = null;
    const input = (e) => { start = e.timeStamp; };
    for (const type of ["pointerdown", "click"]) document.addEventListener(type, input, { capture: true });
    const observer = new MutationObserver(() => {
      if (start === null) return;
      observer.disconnect();
      for (const type of ["pointerdown", "click"]) document.removeEventListener(type, input, { capture: true });
      requestAnimationFrame(() => resolve(performance.now() - start));
    });
    observer.observe(watched, { subtree: true, attributes: true, childList: true, characterData: true });
    setTimeout(() => { observer.disconnect(); resolve(null); }, 30000);
  });`;

const AWAIT_LATENCY = `window.__latency.then(arguments[arguments.length - 1]);`;

// ---------------------------------------------------------------- steps

interface Figures {
  [name: string]: string;
}

async function openTool(app: App, title: string) {
  await app.clickText("Home").catch(() => {});
  await app.clickText(title);
  await app.waitForText("Click to select a PDF file");
}

async function goHome(app: App) {
  await app.clickText("Home");
  await app.waitForText("Every tool you need");
}

async function chooseAndTime(app: App, file: string, wantCount = false): Promise<[number | null, number | null]> {
  app.answerDialogs(file);
  return (await app.driver.executeAsyncScript(CHOOSE_AND_WAIT, WAIT_MS, wantCount)) as [number | null, number | null];
}

const showMs = (value: number | null | undefined) => (value === null || value === undefined || Number.isNaN(value) ? "—" : `${value.toFixed(0)} ms`);
const showMiB = (value: number) => (Number.isNaN(value) ? "—" : `${value.toFixed(0)} MiB`);

/** Clicks `target` with the real pointer and answers how long until `watched` changed on screen. */
async function timedClick(app: App, target: WebElement, watched: WebElement): Promise<number | null> {
  await app.driver.executeScript(ARM_CHANGE_PROBE, watched);
  await app.driver.actions({ async: true }).move({ origin: target }).click().perform();
  return (await app.driver.executeAsyncScript(AWAIT_LATENCY)) as number | null;
}

async function cardElement(app: App, page: number): Promise<WebElement> {
  await app.findImage(`img[alt="Page ${page}"]`);
  return (await app.driver.executeScript(`${CARD_OF} const card = cardOf(arguments[0]); card.scrollIntoView({block: "center"}); return card;`, page)) as WebElement;
}

async function cardClicks(app: App): Promise<number[]> {
  const times: number[] = [];
  for (let round = 0; round < CLICKS; round++) {
    const card = await cardElement(app, 1 + (round % 3));
    const time = await timedClick(app, card, card);
    if (time !== null) times.push(time);
  }
  return times;
}

async function rotationMarks(app: App): Promise<number[]> {
  const times: number[] = [];
  for (let round = 0; round < CLICKS; round++) {
    const card = await cardElement(app, 1 + (round % 3));
    await app.driver.actions({ async: true }).move({ origin: card }).perform();
    const rotate = (await app.driver.executeScript(
      `return [...arguments[0].querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Rotate 90°" || b.title === "Rotate 90°");`,
      card,
    )) as WebElement;
    const time = await timedClick(app, rotate, card);
    if (time !== null) times.push(time);
  }
  return times;
}

async function splitMarks(app: App): Promise<number[]> {
  await app.clickButton("Custom split");
  const times: number[] = [];
  for (let round = 0; round < CLICKS; round++) {
    await cardElement(app, 1);
    const line = (await app.driver.executeScript(
      `const lines = [...document.querySelectorAll("button")].filter((b) => /Split after this page|Remove split point/.test(b.getAttribute("aria-label") || b.title));
       lines[arguments[0]].scrollIntoView({block: "center"}); return lines[arguments[0]];`,
      round % 2,
    )) as WebElement;
    const time = await timedClick(app, line, line);
    if (time !== null) times.push(time);
  }
  return times;
}

// Draws one stroke across a blank band of the editor's page with the real
// pointer; each move's latency is the time from its event until a frame
// whose canvas shows ink at that point.
const ARM_DRAW_PROBE = `
  const canvas = [...document.querySelectorAll("canvas")].sort((a, b) => b.width - a.width)[0];
  canvas.scrollIntoView({ block: "nearest" });
  const rect = canvas.getBoundingClientRect();
  const context = canvas.getContext("2d");
  const sx = canvas.width / rect.width, sy = canvas.height / rect.height;
  const inkAt = (x, y) => {
    const p = context.getImageData(Math.round((x - rect.left) * sx), Math.round((y - rect.top) * sy), 1, 1).data;
    return p[3] > 0 && p[0] + p[1] + p[2] < 600;
  };
  // A row of the page in the window with nothing on it between 15% and 85%
  // of its width.
  const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const top = Math.max(canvas.height * 0.05, (20 - rect.top) * sy);
  const bottom = Math.min(canvas.height * 0.95, (innerHeight - 20 - rect.top) * sy);
  let row = -1;
  for (let y = Math.round(top); y < bottom && row < 0; y += 4) {
    let blank = true;
    for (let x = Math.round(canvas.width * 0.15); x < canvas.width * 0.85 && blank; x += 2) {
      const i = (y * canvas.width + x) * 4;
      for (let dy = -8; dy <= 8 && blank; dy += 4) {
        const j = i + dy * canvas.width * 4;
        if (data[j] + data[j + 1] + data[j + 2] < 700) blank = false;
      }
    }
    if (blank) row = y;
  }
  const pending = [], latencies = [];
  let pressed = false;
  document.addEventListener("pointerdown", () => { pressed = true; }, { capture: true });
  document.addEventListener("pointermove", (e) => {
    if (pressed && e.buttons) pending.push({ t: e.timeStamp, x: e.clientX, y: e.clientY });
  }, { capture: true });
  const check = () => {
    const now = performance.now();
    while (pending.length && inkAt(pending[0].x, pending[0].y)) latencies.push(now - pending.shift().t);
    if (!window.__drawDone) requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  window.__drawLatencies = latencies;
  return { left: rect.left + rect.width * 0.15, right: rect.left + rect.width * 0.85, y: rect.top + row / sy, found: row >= 0 };`;

async function drawMoves(app: App): Promise<number[]> {
  await app.clickButton("Draw");
  const band = (await app.driver.executeScript(ARM_DRAW_PROBE)) as { left: number; right: number; y: number; found: boolean };
  if (!band.found) return [];
  const at = (x: number) => ({ x: Math.round(x), y: Math.round(band.y), origin: Origin.VIEWPORT });
  const step = (band.right - band.left) / DRAW_MOVES;
  let actions = app.driver.actions({ async: true }).move(at(band.left)).press();
  for (let i = 1; i <= DRAW_MOVES; i++) actions = actions.move({ ...at(band.left + i * step), duration: 20 });
  await actions.release().perform();
  // Moves whose ink never shows within the wait are left out.
  for (const deadline = Date.now() + 10_000; Date.now() < deadline; ) {
    const count = (await app.driver.executeScript("return window.__drawLatencies.length")) as number;
    if (count >= DRAW_MOVES - 1) break;
    await sleep(100);
  }
  const latencies = (await app.driver.executeScript("window.__drawDone = true; return window.__drawLatencies")) as number[];
  await app.clickButton("Undo").catch(() => {});
  return latencies;
}

async function waitForPreview(app: App, file: string): Promise<number | null> {
  app.answerDialogs(file);
  return (await app.driver.executeAsyncScript(
    `const [wait, done] = arguments;
     const zone = [...document.querySelectorAll("button")].find((b) => /Click to (select a PDF file|replace)/.test(b.innerText));
     const started = performance.now();
     zone.click();
     const poll = () => {
       const now = performance.now() - started;
       const frame = document.querySelector('iframe[title="PDF Preview"]');
       if (frame || now > wait) return done(frame ? now : null);
       requestAnimationFrame(poll);
     };
     requestAnimationFrame(poll);`,
    WAIT_MS,
  )) as number | null;
}

/** Every window figure of one file, in a fresh window. */
async function measureWindow(file: string, label: string): Promise<Figures> {
  // Each figure is printed as soon as it is known, so a run cut short still
  // tells what it measured.
  const figures: Figures = new Proxy({} as Figures, {
    set(target, name: string, value: string) {
      target[name] = value;
      console.log(`[${label}] ${name}: ${value}`);
      return true;
    },
  });
  const app = await startApp();
  await app.driver.manage().setTimeouts({ script: WAIT_MS + 60_000 });
  await app.waitForText("Every tool you need");
  const program = programPid(app);
  const web = webProcessPid(program);
  const sampler = new MemorySampler([program, web]);
  // A step that fails is reported as such; the run goes on from the dashboard.
  const step = async (name: string, work: () => Promise<void>) => {
    console.log(`[${label}] ${new Date().toISOString()} ${name}`);
    try {
      await work();
    } catch (error) {
      figures[`${name}: FAILED`] = String(error).split("\n")[0].slice(0, 160);
      await goHome(app).catch(() => {});
    }
  };
  const screenMemory = async (name: string, work: () => Promise<void>) => {
    sampler.start();
    await step(name, work);
    const [programPeak, webPeak] = sampler.stop();
    figures[`peak memory on ${name}: program`] = showMiB(programPeak);
    figures[`peak memory on ${name}: web process`] = showMiB(webPeak);
    await goHome(app);
    await sleep(3000);
    figures[`memory after leaving ${name}: program`] = showMiB(memoryMiB(program, "VmRSS"));
    figures[`memory after leaving ${name}: web process`] = showMiB(memoryMiB(web, "VmRSS"));
  };

  await screenMemory("the page grid", async () => {
    await openTool(app, "Remove Pages");
    const [image, count] = await chooseAndTime(app, file, true);
    figures["page grid (Remove Pages): first page image"] = showMs(image);
    figures["page grid (Remove Pages): page count in the header"] = showMs(count);
    const clicks = await cardClicks(app);
    figures["card click (selection), median / slowest"] = `${showMs(median(clicks))} / ${showMs(Math.max(...clicks))}`;
  });

  await step("Organize", async () => {
    await openTool(app, "Organize PDF");
    figures["Organize: first page image"] = showMs((await chooseAndTime(app, file))[0]);
    const rotations = await rotationMarks(app);
    figures["rotation mark (Organize), median / slowest"] = `${showMs(median(rotations))} / ${showMs(Math.max(...rotations))}`;
    await goHome(app);
  });

  await step("Split", async () => {
    await openTool(app, "Split PDF");
    figures["Split: first page image"] = showMs((await chooseAndTime(app, file))[0]);
    const splits = await splitMarks(app);
    figures["split mark (Split), median / slowest"] = `${showMs(median(splits))} / ${showMs(Math.max(...splits))}`;
    await goHome(app);
  });

  await screenMemory("the editor", async () => {
    await openTool(app, "Edit PDF");
    figures["editor: first page image"] = showMs((await chooseAndTime(app, file))[0]);
    const moves = await drawMoves(app);
    figures["pointer move while drawing, median / slowest"] =
      `${showMs(median(moves))} / ${showMs(Math.max(...moves))} (${moves.length} of ${DRAW_MOVES} moves)`;
  });

  for (const [title, name] of [["Crop PDF", "crop"], ["Sign PDF", "signature"]]) {
    await step(name, async () => {
      await openTool(app, title);
      figures[`${name}: first page image`] = showMs((await chooseAndTime(app, file))[0]);
      await goHome(app);
    });
  }

  await screenMemory("the preview (Compress PDF)", async () => {
    await openTool(app, "Compress PDF");
    figures["preview (Compress PDF): shown"] = showMs(await waitForPreview(app, file));
    await sleep(2000);
  });

  figures["peak memory of the whole run: program"] = showMiB(memoryMiB(program, "VmHWM"));
  figures["peak memory of the whole run: web process"] = showMiB(memoryMiB(web, "VmHWM"));
  await app.quit();
  return figures;
}

/** The native command on every page of `file`, without a window: wall time and the program's peak memory. */
async function measureNative(file: string, width: number): Promise<{ ms: number; peakMiB: number; pages: number }> {
  const started = Date.now();
  const child = spawn(INVOKE, ["generate_page_thumbnails", JSON.stringify({ filePath: file, thumbnailWidth: width })], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let peak = 0;
  const timer = setInterval(() => {
    peak = Math.max(peak, memoryMiB(child.pid!, "VmRSS") || 0);
  }, 20);
  // Records counted as they stream by; the text is never held whole.
  let head = "";
  let carry = "";
  let pages = 0;
  child.stdout.on("data", (chunk: Buffer) => {
    const text = carry + chunk.toString("latin1");
    if (head.length < 200) head += text.slice(0, 200);
    pages += text.split('{"page":').length - 1;
    carry = text.slice(-7);
  });
  const code = await new Promise<number>((resolve) => child.on("close", (status) => resolve(status ?? 1)));
  clearInterval(timer);
  if (code !== 0) throw new Error(`zarvo-invoke failed: ${head}`);
  return { ms: Date.now() - started, peakMiB: peak, pages };
}

function manualFile(folder: string): string {
  if (existsSync(MANUAL)) return MANUAL;
  const plain = join(folder, "source2e.pdf");
  writeFileSync(plain, gunzipSync(readFileSync(`${MANUAL}.gz`)));
  return plain;
}

function table(title: string, long: Figures, small: Figures): string {
  const names = Object.keys(long);
  const width = Math.max(...names.map((name) => name.length));
  return [title, ...names.map((name) => `  ${name.padEnd(width)}   ${long[name].padStart(14)}   (3 pages: ${small[name] ?? "—"})`)].join("\n");
}

it("measures a long document in the window beside a 3-page file", async () => {
  const folder = scratchDir();
  const manual = manualFile(folder);
  const small = join(folder, "three pages.pdf");
  makePdf(small, ["Page one", "Page two", "Page three"]);
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

  const nativeLong: Figures = {};
  const nativeSmall: Figures = {};
  for (const width of process.env.ZARVO_BENCH_SKIP_NATIVE ? [] : [200, 800]) {
    const long = await measureNative(manual, width);
    const short = await measureNative(small, width);
    nativeLong[`all pages at ${width} px: time`] = showMs(long.ms);
    nativeSmall[`all pages at ${width} px: time`] = showMs(short.ms);
    nativeLong[`all pages at ${width} px: program's peak memory`] = showMiB(long.peakMiB);
    nativeSmall[`all pages at ${width} px: program's peak memory`] = showMiB(short.peakMiB);
    nativeLong[`all pages at ${width} px: pages answered`] = String(long.pages);
    nativeSmall[`all pages at ${width} px: pages answered`] = String(short.pages);
  }

  console.log(table("native generate_page_thumbnails (zarvo-invoke, no window):", nativeLong, nativeSmall));
  const windowSmall = await measureWindow(small, "3 pages");
  const windowLong = await measureWindow(manual, "long");
  console.log(
    [
      "",
      `long document: ${manual}; load average at the start: ${load}; ${readdirSync("/sys/devices/system/cpu").filter((n) => /^cpu\d+$/.test(n)).length} cores`,
      table("native generate_page_thumbnails (zarvo-invoke, no window):", nativeLong, nativeSmall),
      table("the real window at 1280x800:", windowLong, windowSmall),
      "",
    ].join("\n"),
  );
});
