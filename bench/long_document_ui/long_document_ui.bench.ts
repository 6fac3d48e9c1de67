// Long documents in the real window: the 1,221-page manual source2e.pdf,
// files that are hard in other ways (heavy vector pages, photo pages,
// thousands of pages; made by make_files.py) and a 3-page file, on the page
// grid (remove, organize, split), the editor, crop and signature. Times are taken in the page (performance.now):
//   first images   from the click on the file zone (the open dialog answered
//                  at once) to the page count in the header and to the first
//                  page image decoded on screen, then one frame painted;
//   answers        from a click (card, delete, rotation mark, split mark) to
//                  the frame after it; for pointer moves (a drag in the grid,
//                  a stroke in the editor) the longest gap between frames
//                  while the pointer moves, and the moves that reached the page;
//   memory         the largest resident size of the web process and of the
//                  program while the screens are used, and both 10 s after
//                  going back to the dashboard from each screen, beside their
//                  sizes when that screen was opened.
// Goals: first images within 2 s, answers within 50 ms, web process under
// 600 MB and the program under 300 MB, each back within 50 MB of its size
// before a screen 10 s after leaving it.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";

import { appBinary, startApp, type App } from "../../ui/e2e/harness/app";
import { makePdf, scratchDir } from "../../ui/e2e/harness/files";
import { goHome, openTool } from "../../ui/e2e/harness/forms";
import { pointerPath } from "../../ui/e2e/harness/pointer";
import { CANVAS_PAINTED, chooseAndTime, FIRST_CARD_IMAGE, INSTALL, PAGE_ONE_IMAGE, pagesShown } from "./page_probes";

const MANUAL = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";

// --- memory, from /proc ------------------------------------------------------

function rssMb(pid: number): number {
  try {
    const line = readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+) kB/);
    return line ? Number(line[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

/** Fields of /proc/PID/stat after the command's name: [0] state, [1] parent, [19] start time. */
function statFields(pid: number): string[] {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

const parentOf = (pid: number) => Number(statFields(pid)[1]);

/**
 * The program started last and its web process. Started last, not the
 * highest process id: ids wrap around on a busy machine.
 */
function processes(): { program: number; web: number } {
  const binary = realpathSync(appBinary());
  let program = 0;
  let started = -1;
  let web = 0;
  const pids = readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).map(Number);
  for (const pid of pids) {
    try {
      if (realpathSync(`/proc/${pid}/exe`) !== binary) continue;
      const start = Number(statFields(pid)[19]);
      if (start > started) [program, started] = [pid, start];
    } catch {
      // not ours, or gone
    }
  }
  for (const pid of pids) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (name.startsWith("WebKitWebProces") && parentOf(pid) === program) web = pid;
    } catch {
      // gone
    }
  }
  return { program, web };
}

class MemoryWatch {
  private timer: NodeJS.Timeout;
  peakWeb = 0;
  peakProgram = 0;
  constructor(private readonly pids: { program: number; web: number }) {
    this.timer = setInterval(() => this.sample(), 100);
  }
  sample() {
    this.peakWeb = Math.max(this.peakWeb, rssMb(this.pids.web));
    this.peakProgram = Math.max(this.peakProgram, rssMb(this.pids.program));
  }
  now() {
    return { web: rssMb(this.pids.web), program: rssMb(this.pids.program) };
  }
  stop() {
    clearInterval(this.timer);
  }
}

/**
 * Runs `act` (a page statement on `target`): the time until the page has
 * done all the work it causes (a zero timeout after it fires) and until the
 * second frame after it.
 */
async function timeAction(app: App, find: string, act: string): Promise<[number, number]> {
  return (await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const target = ${find};
     const start = performance.now();
     let handled;
     ${act};
     setTimeout(() => (handled = performance.now() - start), 0);
     requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done([handled ?? performance.now() - start, performance.now() - start]), 0)));`,
  )) as [number, number];
}

/** `timeAction` `rounds` times, the medians. */
async function fiveTimes(app: App, find: string, act: string, rounds = 5): Promise<[number, number]> {
  const times: [number, number][] = [];
  for (let round = 0; round < rounds; round++) times.push(await timeAction(app, find, act));
  return median2(times);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const median2 = (pairs: [number, number][]): [number, number] => [median(pairs.map((p) => p[0])), median(pairs.map((p) => p[1]))];
const ms = (value: number) => `${value.toFixed(0)} ms`;
const answer = (handled: number, painted?: number) => (painted === undefined ? ms(handled) : `${ms(handled)} (painted ${ms(painted)})`);
const moves = (watch: unknown) => {
  const w = watch as { moves: number; frame: number; framep95: number; busy: number; busyp95: number };
  return `busy ${ms(w.busy)} at most, p95 ${ms(w.busyp95)}; frames ${ms(w.frame)} apart at most (${w.moves} moves)`;
};

interface Figures {
  [name: string]: string;
}

async function measure(app: App, path: string, pages: number): Promise<{ figures: Figures; memory: Figures }> {
  const figures: Figures = {};
  const watch = new MemoryWatch(processes());
  const start = watch.now();
  await app.driver.executeScript(INSTALL);
  // Each screen's memory is held against its size when the screen was
  // opened, 10 s after going back to the dashboard.
  let opened = start;
  const open = async (title: string) => {
    opened = watch.now();
    await openTool(app, title);
  };
  const back = async (screen: string) => {
    await goHome(app);
    await new Promise((resolve) => setTimeout(resolve, 10_000));
    const now = watch.now();
    const change = (after: number, before: number) => `${after.toFixed(0)} MB (${after - before >= 0 ? "+" : ""}${(after - before).toFixed(0)})`;
    figures[`10 s home after ${screen}: web process (change)`] = change(now.web, opened.web);
    figures[`10 s home after ${screen}: program (change)`] = change(now.program, opened.program);
  };

  // Remove pages: the grid in select mode.
  await open("Remove Pages");
  const [counted, firstImage] = await chooseAndTime(app, path, pagesShown(pages), FIRST_CARD_IMAGE);
  figures["grid: page count shown"] = ms(counted);
  figures["grid: first card image"] = ms(firstImage);
  const idle: [number, number][] = [];
  const clicks: [number, number][] = [];
  for (let round = 0; round < 5; round++) {
    idle.push(await timeAction(app, "null", ""));
    clicks.push(await timeAction(app, `[...document.querySelectorAll(".thumb-card")].at(${round} % ${Math.min(pages, 5)})`, "target.click()"));
  }
  figures["two frames, doing nothing (median of 5)"] = answer(median(idle.map((time) => time[1])));
  figures["grid: card click (median of 5)"] = answer(...median2(clicks));
  // Scroll to the middle of the document: the cards there get their images.
  if (pages > 100) {
  const scrolled = (await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const box = document.querySelector(".thumb-grid").parentElement.parentElement;
     const start = performance.now();
     box.scrollTop = box.scrollHeight / 2;
     const before = new Set([...document.querySelectorAll(".thumb-img")].map((i) => i.alt));
     window.__bench.until(() => [...document.querySelectorAll(".thumb-img")].some((i) => !before.has(i.alt) && i.complete && i.naturalWidth > 0), start).then(done);`,
  )) as number;
  figures["grid: images after scrolling to the middle"] = ms(scrolled);
  }
  figures["grid: cards in the page"] = String(await app.driver.executeScript(`return document.querySelectorAll(".thumb-card").length`));
  await back("remove");

  // Organize: delete, rotation mark, drag.
  await open("Organize PDF");
  await chooseAndTime(app, path, FIRST_CARD_IMAGE);
  figures["organize: rotation mark (median of 5)"] = answer(
    ...(await fiveTimes(app, `document.querySelector("button[aria-label='Rotate 90°']")`, "target.click()")),
  );
  // Deletes cards 2, 3, 4, 5 and 6 (one of the three on a short file).
  figures["organize: delete a card (median of 5)"] = answer(
    ...(await fiveTimes(app, `document.querySelectorAll("button[aria-label='Delete page']")[1]`, "target?.click()", pages > 5 ? 5 : 1)),
  );
  const cards = await app.driver.findElements(By.css(".thumb-card"));
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'start' })", cards[0]);
  const box = async (index: number) =>
    (await app.driver.executeScript(
      "const r = arguments[0].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];",
      cards[index],
    )) as [number, number];
  const [from, to] = [await box(0), await box(Math.min(cards.length - 1, 5))];
  await app.driver.executeScript("window.__bench.watchFrames()");
  const steps = 40;
  await pointerPath(
    app,
    Array.from({ length: steps + 1 }, (_, step) => [from[0] + ((to[0] - from[0]) * step) / steps, from[1] + ((to[1] - from[1]) * step) / steps]),
  );
  figures["organize: drag"] = moves(await app.driver.executeScript("return window.__bench.stopFrames()"));
  figures["organize: dragged card landed"] = String(
    await app.driver.executeScript(`return document.querySelectorAll(".thumb-card .thumb-badge")[${Math.min(cards.length - 1, 5)}]?.textContent === "1"`),
  );
  await back("organize");

  // Split: custom mode, a cut mark.
  await open("Split PDF");
  await chooseAndTime(app, path, FIRST_CARD_IMAGE);
  await app.driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.innerText.trim() === "Custom split").click()`);
  if (pages > 1)
    figures["split: cut mark (median of 5)"] = answer(...(await fiveTimes(app, `document.querySelector(".thumb-split-line")`, "target.click()")));
  await back("split");

  // Crop and signature: the first page at 600 px.
  await open("Crop PDF");
  figures["crop: first page"] = ms((await chooseAndTime(app, path, PAGE_ONE_IMAGE))[0]);
  await back("crop");
  await open("Sign PDF");
  figures["sign: first page"] = ms((await chooseAndTime(app, path, PAGE_ONE_IMAGE))[0]);
  await back("sign");

  // Editor: the first page at 800 px, then a stroke.
  await open("Edit PDF");
  figures["editor: first page"] = ms((await chooseAndTime(app, path, CANVAS_PAINTED))[0]);
  await app.driver.executeScript(`document.querySelector("button[aria-label='Draw'], button[title='Draw']").click()`);
  const canvas = (await app.driver.executeScript(
    "const r = document.querySelector('main canvas').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];",
  )) as number[];
  await app.driver.executeScript("window.__bench.watchFrames()");
  const points = 120;
  await pointerPath(
    app,
    Array.from({ length: points }, (_, i) => [
      canvas[0] + canvas[2] * (0.2 + (0.6 * i) / points),
      canvas[1] + canvas[3] * (0.3 + 0.2 * Math.sin(i / 8)),
    ]),
  );
  figures["editor: stroke"] = moves(await app.driver.executeScript("return window.__bench.stopFrames()"));
  figures["editor: strip entries in the page"] = String(await app.driver.executeScript(`return document.querySelectorAll("nav img").length`));
  await back("the editor");

  // The preview of the whole file (compress screen).
  await open("Compress PDF");
  app.answerDialogs(path);
  await app.clickText("Click to select a PDF file");
  await app.driver.wait(async () => (await app.driver.findElements(By.css("iframe[title='PDF Preview']"))).length > 0, 60_000).catch(() => undefined);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await back("the compress preview");

  const used = { web: watch.peakWeb, program: watch.peakProgram };
  const after = watch.now();
  watch.stop();
  const mb = (value: number) => `${value.toFixed(0)} MB`;
  return {
    figures,
    memory: {
      "web process, at start": mb(start.web),
      "program, at start": mb(start.program),
      "web process, largest": mb(used.web),
      "program, largest": mb(used.program),
      "web process, 10 s back on the dashboard": mb(after.web),
      "program, 10 s back on the dashboard": mb(after.program),
    },
  };
}

// The hard files are made once into a temporary folder and kept there for
// later runs (making them takes minutes).
function hardFiles(): [string, string, number][] {
  const folder = join(process.env.TMPDIR ?? "/tmp", "zarvo-long-document-bench");
  const made = execFileSync("/usr/bin/python3", [fileURLToPath(new URL("./make_files.py", import.meta.url)), folder], { encoding: "utf8" });
  const [heavy, photos, thousands, twoPhotos] = made.trim().split("\n");
  return [
    [heavy, "50 heavy vector pages", 50],
    [photos, "300 photo pages", 300],
    [thousands, "4,250 text pages", 4250],
    [twoPhotos, "2 photo pages (5 MB, previewed)", 2],
  ];
}

it("measures the long-document screens beside a 3-page file", async () => {
  if (!existsSync(MANUAL)) throw new Error(`${MANUAL} is missing: apt-get install texlive-latex-base-doc`);
  const small = join(scratchDir(), "three.pdf");
  makePdf(small, ["One", "Two", "Three"]);

  // LONG_DOC_FILES picks some of them by a word of their names ("source2e,heavy").
  const chosen = process.env.LONG_DOC_FILES?.split(",");
  const files = ([[MANUAL, "source2e.pdf (1,221 pages)", 1221], ...hardFiles(), [small, "3-page file", 3]] as [string, string, number][])
    .filter(([, name]) => !chosen || name === "3-page file" || chosen.some((word) => name.includes(word)));
  const results: { figures: Figures; memory: Figures }[] = [];
  for (const [path, , pages] of files) {
    const app = await startApp();
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    results.push(await measure(app, path, pages));
    await app.quit();
  }
  const rows = [...new Set(results.flatMap((result) => [...Object.keys(result.figures), ...Object.keys(result.memory)]))];
  const value = (result: (typeof results)[number], key: string) => result.figures[key] ?? result.memory[key] ?? "-";
  const width = Math.max(...rows.map((row) => row.length));
  const column = 30;
  console.log(
    [
      "",
      `${"".padEnd(width)}   ${files.map(([, name]) => name.padEnd(column)).join(" ")}`,
      ...rows.map((row) => `${row.padEnd(width)}   ${results.map((result) => value(result, row).padEnd(column)).join(" ")}`),
      "",
    ].join("\n"),
  );
});
