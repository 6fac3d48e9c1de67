// The remove-pages and extract-pages screens end to end: pages marked out
// of order, the written file's pages, the refusal to remove every page.

import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, goHome, isSelected, openTool } from "./harness/forms";
import { history, lastSaveName, successMessage, waitForError, wasShown } from "./harness/outcome";
import { card, cardPages } from "./harness/page_cards";

let app: App;
let folder: string;
let input: string;
const TEXTS = ["One", "Two", "Three", "Four", "Five"];

beforeAll(async () => {
  folder = scratchDir();
  input = join(folder, "notes.pdf");
  makePdf(input, TEXTS);
  app = await startApp({ fileManager: true });
}, 120_000);
afterAll(async () => app?.quit());

async function mark(pages: number[]) {
  for (const page of pages) await (await card(app, page)).click();
}

async function startOver(title: string) {
  await goHome(app);
  await openTool(app, title);
  await chooseFiles(app, input);
  await app.waitForText("notes.pdf — 5 pages");
  expect(await cardPages(app, 5)).toEqual([1, 2, 3, 4, 5]);
}

it("removes the marked pages", async () => {
  await startOver("Remove Pages");
  await mark([4, 2, 3]);
  await mark([3]); // a second click unmarks
  await app.waitForText("(2 selected)");
  const output = join(folder, "removed.pdf");
  app.answerDialogs(output);
  await clickButton(app, "Remove 2 pages");
  expect(await successMessage(app)).toBe("Đã xóa 2 trang! File mới còn 3 trang.");
  expect(lastSaveName(app)).toBe("notes_removed.pdf");
  expect(readPdf(output).pageTexts).toEqual(["One", "Three", "Five"]);
  expect(readdirSync(folder).sort()).toEqual(["notes.pdf", "removed.pdf"]);
  expect((await history(app))[0]).toMatchObject({ tool: "remove-pages", toolLabel: "Remove Pages", inputFiles: [input], outputPath: output });
  await clickButton(app, "Show in Finder");
  await app.driver.wait(async () => wasShown(app, output), 10_000);
}, 60_000);

it("refuses to remove every page and keeps the marks", async () => {
  await startOver("Remove Pages");
  await mark([1, 2, 3, 4, 5]);
  const output = join(folder, "nothing.pdf");
  app.answerDialogs(output);
  const before = (await history(app)).length;
  await clickButton(app, "Remove 5 pages");
  expect(await waitForError(app)).toBe("Không thể xóa tất cả các trang.");
  expect(await isSelected(await card(app, 5))).toBe(true);
  expect(existsSync(output)).toBe(false);
  expect(await history(app)).toHaveLength(before);
}, 60_000);

it("extracts the marked pages in document order", async () => {
  await startOver("Extract Pages");
  await mark([5, 2]);
  await app.waitForText("(2 selected)");
  const output = join(folder, "extracted.pdf");
  app.answerDialogs(output);
  await clickButton(app, "Extract 2 pages");
  expect(await successMessage(app)).toBe("Đã trích xuất 2 trang thành công!");
  expect(lastSaveName(app)).toBe("notes_extracted.pdf");
  expect(readPdf(output).pageTexts).toEqual(["Two", "Five"]);
  expect((await history(app))[0]).toMatchObject({ tool: "extract", toolLabel: "Extract Pages", inputFiles: [input], outputPath: output });
  await clickButton(app, "Show in Finder");
  await app.driver.wait(async () => wasShown(app, output), 10_000);
}, 60_000);
