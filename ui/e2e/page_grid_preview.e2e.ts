// The PDF preview's limits and the page cards of an unreadable file.

import { readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { By } from "selenium-webdriver";
import { startApp, type App } from "./harness/app";
import { makePdf, scratchDir } from "./harness/files";
import { chooseFiles, goHome, openTool } from "./harness/forms";
import { errorBoxText, waitForError } from "./harness/outcome";

const MIB = 1024 * 1024;
let app: App;
let folder: string;

beforeAll(async () => {
  folder = scratchDir();
  app = await startApp();
}, 120_000);
afterAll(async () => app?.quit());

async function previewFrames() {
  return app.driver.findElements(By.css("iframe[title='PDF Preview']"));
}

/**
 * A real PDF grown to `size` bytes: a comment line of padding, then the
 * trailer's cross-reference pointer again, so the viewer still opens it at
 * once.
 */
function paddedPdf(path: string, size: number) {
  makePdf(path, ["Padded"]);
  const pdf = readFileSync(path);
  const offset = /startxref\s+(\d+)/.exec(pdf.toString("latin1"))![1];
  const tail = Buffer.from(`\nstartxref\n${offset}\n%%EOF\n`, "latin1");
  const padding = Buffer.alloc(size - pdf.length - tail.length - 2, 0x20);
  writeFileSync(path, Buffer.concat([pdf, Buffer.from("\n%"), padding, tail]));
}

it("shows a file of exactly 10 MiB and refuses one byte more", async () => {
  const small = join(folder, "small.pdf");
  makePdf(small, ["Page"]);
  const exact = join(folder, "exact.pdf");
  paddedPdf(exact, 10 * MIB);
  const over = join(folder, "over.pdf");
  paddedPdf(over, 10 * MIB + 1);
  expect([statSync(exact).size, statSync(over).size]).toEqual([10 * MIB, 10 * MIB + 1]);

  await openTool(app, "Compress PDF");
  await chooseFiles(app, small);
  await app.driver.wait(async () => (await previewFrames()).length === 1, 10_000);
  await chooseFiles(app, exact);
  await app.driver.wait(async () => (await previewFrames()).length === 1, 30_000);
  await chooseFiles(app, over);
  // The web view may still be busy opening the 10 MiB document in its viewer.
  await app.waitForText("File too large for preview (max 10MB)", 60_000);
  expect(await previewFrames()).toHaveLength(0);
  await chooseFiles(app, join(folder, "missing.pdf"));
  await app.waitForText("Preview not available");
}, 120_000);

it("an unreadable file gives no cards, only the error", async () => {
  const text = join(folder, "notes.pdf");
  writeFileSync(text, "just some text\n");
  await goHome(app);
  await openTool(app, "Remove Pages");
  await chooseFiles(app, text);
  expect(await waitForError(app)).toBe("Cannot read PDF file.");
  expect(await app.driver.findElements(By.css(".thumb-card"))).toHaveLength(0);
  // Another file clears the error and shows its cards.
  const good = join(folder, "good.pdf");
  makePdf(good, ["One", "Two"]);
  await chooseFiles(app, good);
  await app.waitForText("good.pdf — 2 pages");
  expect(await errorBoxText(app)).toBeNull();
}, 60_000);
