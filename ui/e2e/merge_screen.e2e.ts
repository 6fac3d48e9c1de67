// The merge screen end to end: files added in two picks, one moved up, the
// merged file checked by its pages' texts, the history record, the reveal.

import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { history, lastSaveName, successMessage, wasShown } from "./harness/outcome";
import { realMouseClick } from "./harness/pointer";

let app: App;
afterAll(async () => app?.quit());

it("merges the files in list order", async () => {
  const folder = scratchDir();
  const [a, b, c] = ["a.pdf", "b.pdf", "c.pdf"].map((name) => join(folder, name));
  makePdf(a, ["A1", "A2"]);
  makePdf(b, ["B1"]);
  makePdf(c, ["C1"]);
  const output = join(folder, "Gộp lại.pdf");
  app = await startApp({ fileManager: true });
  await openTool(app, "Merge PDF");

  await chooseFiles(app, [a, b]);
  await app.waitForText("2 files selected");
  await chooseFiles(app, c); // appended to the list
  await app.waitForText("3 files selected");
  // c moves above b: a, c, b.
  const moveUp = await app.driver.findElements({ xpath: "//li[.//span[.='c.pdf']]//button[@aria-label='Move up']" });
  await realMouseClick(app, moveUp[0]);

  app.answerDialogs(output);
  await clickButton(app, "Merge 3 files");
  expect(await successMessage(app)).toBe("Đã gộp 3 file PDF thành công! (4 trang)");
  expect(lastSaveName(app)).toBe("merged.pdf");
  expect(readPdf(output).pageTexts).toEqual(["A1", "A2", "C1", "B1"]);
  expect(readdirSync(folder).sort()).toEqual(["Gộp lại.pdf", "a.pdf", "b.pdf", "c.pdf"]);
  expect(await app.visibleText()).toContain(output);

  const [record] = await history(app);
  expect(record).toMatchObject({ tool: "merge", toolLabel: "Merge PDF", inputFiles: [a, c, b], outputPath: output });
  expect(await history(app)).toHaveLength(1);

  await clickButton(app, "Show in Finder");
  await app.driver.wait(async () => wasShown(app, output), 10_000);

  await clickButton(app, "Start New");
  await app.waitForText("Click to select PDF files");
  expect(existsSync(output)).toBe(true);
}, 120_000);
