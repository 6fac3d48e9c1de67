// What a tool screen shows when a run ends or a file is damaged, at the
// window's normal size: the error or success box brought into view below a
// preview or a long page grid, and a damaged file's preview saying it cannot
// be shown.

import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, goHome, openTool, openToolWithPdf, previewShown, typeInto } from "./harness/forms";
import { waitForError } from "./harness/outcome";
import { card } from "./harness/page_cards";

let app: App;
let folder: string;

beforeAll(async () => {
  folder = scratchDir();
  app = await startApp();
}, 120_000);
afterAll(async () => app?.quit());

/** Whether the element of `css` lies wholly inside the window, and how far its screen had to scroll. */
async function placeOf(css: string): Promise<{ inView: boolean; scrolled: number }> {
  return (await app.driver.executeScript(
    `const box = document.querySelector(arguments[0]);
     const r = box.getBoundingClientRect();
     let scroller = box.parentElement;
     while (scroller && scroller.scrollHeight <= scroller.clientHeight) scroller = scroller.parentElement;
     return { inView: r.top >= 0 && r.bottom <= innerHeight + 1, scrolled: scroller ? scroller.scrollTop : 0 };`,
    css,
  )) as { inView: boolean; scrolled: number };
}

/** The run's error box reads `message` and came into view, though its screen had to scroll for it. */
async function expectErrorBroughtIntoView(message: string): Promise<void> {
  expect(await waitForError(app)).toBe(message);
  await app.driver.wait(async () => (await placeOf("[role=alert]")).inView, 5000);
  expect((await placeOf("[role=alert]")).scrolled).toBeGreaterThan(0);
}

it("brings a failure's message into view below the preview", async () => {
  const input = join(folder, "gone.pdf");
  makePdf(input, ["One", "Two", "Three"]);
  await openToolWithPdf(app, "Watermark", input);
  await previewShown(app);
  await typeInto(app, "Watermark Text", "MẬT");
  rmSync(input);
  app.answerDialogs(join(folder, "out.pdf"));
  await clickButton(app, "Add Watermark");
  await expectErrorBroughtIntoView(`File không tồn tại: ${input}`);
}, 60_000);

it("brings a failure's message into view below a long page grid", async () => {
  const input = join(folder, "long.pdf");
  makePdf(input, Array.from({ length: 40 }, (_, i) => `Page ${i + 1}`));
  await goHome(app);
  await openTool(app, "Remove Pages");
  await chooseFiles(app, input);
  await app.waitForText("long.pdf — 40 pages");
  await (await card(app, 2)).click();
  rmSync(input);
  app.answerDialogs(join(folder, "shorter.pdf"));
  await clickButton(app, "Remove 1 page");
  await expectErrorBroughtIntoView(`File không tồn tại: ${input}`);
}, 60_000);

it("says a damaged file's preview cannot be shown", async () => {
  const whole = join(folder, "whole.pdf");
  makePdf(whole, ["Alpha", "Bravo"]);
  const bytes = readFileSync(whole);
  const cut = join(folder, "cut.pdf");
  writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length * 0.6)));
  const notPdf = join(folder, "notes.pdf");
  writeFileSync(notPdf, "just some text\n");
  for (const title of ["Repair PDF", "Protect PDF", "Redact PDF", "PDF to PDF/A"]) {
    await goHome(app);
    await openTool(app, title);
    for (const damaged of [cut, notPdf]) {
      await chooseFiles(app, damaged);
      await app.waitForText("Preview not available");
      expect(await app.driver.findElements(By.css("iframe[title='PDF Preview']")), `${title}: ${damaged}`).toHaveLength(0);
    }
    // A whole file is still shown.
    await chooseFiles(app, whole);
    await previewShown(app);
  }
}, 120_000);
