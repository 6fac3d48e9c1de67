// Start-up: from asking WebKitWebDriver for the program to an interactive
// dashboard (its 20 cards present), beside the same window showing an empty
// page (the host test program on an empty page). Screen switch: from a click
// on a dashboard card to the tool screen's heading on screen (painted), and
// back. Medians over the runs. Then the sizes of the main script and style
// sheet, and a check that no language table sits in the main script.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, gzipSync } from "node:zlib";

import { startApp, type App } from "../../ui/e2e/harness/app";

const RUNS = Number(process.env.ZARVO_BENCH_RUNS ?? 7);
const HOST_TEST = process.env.ZARVO_HOST_TEST_BINARY!;
const DIST = process.env.ZARVO_UI_DIST!;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value: number) => `${value.toFixed(0)} ms`;

async function timeStart(start: () => Promise<App>, ready: string): Promise<number> {
  const app = await start();
  await app.driver.wait(async () => Boolean(await app.driver.executeScript(ready)), 30_000);
  const elapsed = Date.now() - app.sessionRequestedAt;
  await app.quit();
  return elapsed;
}

// In the page: click the card, then wait until the screen's heading is there
// and two frames have been painted.
const SWITCH = `
  const [title, done] = arguments;
  const card = [...document.querySelectorAll("section button")].find((b) => b.innerText.includes(title));
  const started = performance.now();
  card.click();
  const shown = () => [...document.querySelectorAll("main h1")].some((h) => h.innerText !== "Zarvo");
  let rendered;
  const wait = () => {
    if (!shown()) return requestAnimationFrame(wait);
    rendered ??= performance.now() - started;
    requestAnimationFrame(() => requestAnimationFrame(() => done([rendered, performance.now() - started])));
  };
  wait();`;

const BACK = `
  const done = arguments[0];
  document.querySelector('nav button[title="Home"]').click();
  const wait = () => document.querySelectorAll("section button").length === 20
    ? requestAnimationFrame(() => done())
    : requestAnimationFrame(wait);
  wait();`;

it("measures start-up, screen switches and sizes", async () => {
  const dashboard: number[] = [];
  const empty: number[] = [];
  for (let run = 0; run < (process.env.ZARVO_BENCH_SKIP_START ? 1 : RUNS); run++) {
    dashboard.push(await timeStart(() => startApp(), "return document.querySelectorAll('section button').length === 20"));
    empty.push(
      await timeStart(
        () => startApp({ binary: HOST_TEST, args: ["--page", "empty.html"] }),
        "return document.readyState === 'complete' && document.title === 'Empty'",
      ),
    );
  }

  const app = await startApp();
  await app.driver.wait(async () => app.driver.executeScript("return document.querySelectorAll('section button').length === 20"));
  const titles = (await app.driver.executeScript(
    "return [...document.querySelectorAll('section button')].map((b) => b.querySelector('span span span').innerText)",
  )) as string[];
  const switches: number[] = [];
  const renders: number[] = [];
  for (let round = 0; round < Math.max(1, Math.ceil(RUNS / 3)); round++) {
    for (const title of titles) {
      const [rendered, painted] = (await app.driver.executeAsyncScript(SWITCH, title)) as [number, number];
      renders.push(rendered);
      switches.push(painted);
      await app.driver.executeAsyncScript(BACK);
    }
  }
  await app.quit();

  const assets = readdirSync(join(DIST, "assets"));
  const size = (name: string) => {
    const bytes = readFileSync(join(DIST, "assets", name));
    return `${(statSync(join(DIST, "assets", name)).size / 1024).toFixed(1)} KiB (gzip ${(gzipSync(bytes).length / 1024).toFixed(1)} KiB, brotli ${(brotliCompressSync(bytes).length / 1024).toFixed(1)} KiB)`;
  };
  const mainScript = assets.find((name) => /^index-.*\.js$/.test(name))!;
  const styleSheet = assets.find((name) => /^index-.*\.css$/.test(name))!;
  const tables = assets.filter((name) => /^(vi|zh|zh-TW|ja|fr|de|es|pt|it|ru|ko|th|id|ms|hi|ar|tr|nl|pl|uk|sv)-[\w-]{8}\.js$/.test(name));
  const mainText = readFileSync(join(DIST, "assets", mainScript), "utf8");
  const leaked = ["Trang chủ", "PDF結合", "PDF zusammenführen"].filter((text) => mainText.includes(text));

  const startRatio = median(dashboard) / median(empty);
  console.log(
    [
      "",
      `runs: ${RUNS}`,
      `start to interactive dashboard   median ${ms(median(dashboard))}   (all: ${dashboard.join(", ")})`,
      `start to an empty page           median ${ms(median(empty))}   (all: ${empty.join(", ")})`,
      `ratio                            ${startRatio.toFixed(2)}x   (goal: within 1.5x)`,
      `screen switch, on screen         median ${median(switches).toFixed(1)} ms, slowest ${Math.max(...switches).toFixed(1)} ms over ${switches.length}   (goal: under 100 ms)`,
      `screen switch, in the page       median ${median(renders).toFixed(1)} ms, slowest ${Math.max(...renders).toFixed(1)} ms (the new screen in the document)`,
      `main script   ${mainScript}   ${size(mainScript)}`,
      `style sheet   ${styleSheet}   ${size(styleSheet)}`,
      `language tables: ${tables.length} modules of their own; in the main script: ${leaked.length ? leaked.join(", ") : "none"}`,
      "",
    ].join("\n"),
  );
  expect(tables).toHaveLength(21);
  expect(leaked).toEqual([]);
});
