// Each page-marking screen and each screen with the preview, worked with the
// keyboard alone (Tab, Shift+Tab, arrows, Enter, Space, Delete): the native
// dialogs answer from the answers file, everything else is keys. The preview
// frame is passed by Tab, and a finished run leaves the focus on its result.

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { previewShown } from "./harness/forms";
import { focused, Key, press, tabUntil, type Focused } from "./harness/keys";
import { successMessage } from "./harness/outcome";
import { cardPages } from "./harness/page_cards";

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

const named = (name: string) => (now: Focused) => now.name === name;
const onCard = (page: number) => (now: Focused) => now.card === page && now.role !== null;

/** From the home screen: Tab to the tool's card, Enter, then Tab to the file zone and Enter (the dialog answers `input`). */
async function openWithKeys(title: string, fileZone = "Click to select a PDF file") {
  await tabUntil(app, (now) => now.name.startsWith(title));
  await press(app, Key.ENTER);
  await app.waitForText(fileZone);
  app.answerDialogs(input);
  await tabUntil(app, (now) => now.name.startsWith(fileZone));
  await press(app, Key.ENTER);
  await app.waitForText("notes.pdf");
}

/** Tab to the run button, Enter; the result then has the focus and the next Tab reaches its first action. Back home by keys. */
async function runWithKeys(button: string, output: string | null): Promise<string> {
  if (output) app.answerDialogs(output);
  await tabUntil(app, named(button));
  await press(app, Key.ENTER);
  const message = await successMessage(app);
  await app.driver.wait(async () => (await focused(app)).role === "status", 10_000);
  await press(app, Key.TAB);
  expect((await focused(app)).name).toBe("Show in Finder");
  await tabUntil(app, named("Home"));
  await press(app, Key.ENTER);
  await app.waitForText("Remove Pages");
  return message;
}

it("marks pages on Remove and Extract with arrows, Space and Enter", async () => {
  await openWithKeys("Remove Pages");
  expect(await cardPages(app, 5)).toEqual([1, 2, 3, 4, 5]);
  // From the file zone, Tab reaches the first card, not the sidebar.
  await press(app, Key.TAB);
  expect((await focused(app)).card).toBe(1);
  await press(app, Key.ARROW_RIGHT, Key.SPACE, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ENTER);
  await app.waitForText("(2 selected)");
  await press(app, Key.ARROW_LEFT, Key.ARROW_LEFT, Key.SPACE, Key.SPACE); // marked, then unmarked again
  expect((await focused(app)).card).toBe(2);
  const removed = join(folder, "removed.pdf");
  await runWithKeys("Remove 2 pages", removed);
  expect(readPdf(removed).pageTexts).toEqual(["One", "Three", "Five"]);

  await openWithKeys("Extract Pages");
  await tabUntil(app, onCard(1));
  await press(app, Key.END, Key.SPACE, Key.HOME, Key.ENTER);
  await app.waitForText("(2 selected)");
  const extracted = join(folder, "extracted.pdf");
  await runWithKeys("Extract 2 pages", extracted);
  expect(readPdf(extracted).pageTexts).toEqual(["One", "Five"]);
}, 120_000);

it("moves, deletes and rotates pages on Organize", async () => {
  await openWithKeys("Organize PDF");
  await cardPages(app, 5);
  await tabUntil(app, onCard(1));
  // The first page one place later; the focus goes with it.
  await press(app, Key.CONTROL, Key.ARROW_RIGHT);
  expect(await cardPages(app, 5)).toEqual([2, 1, 3, 4, 5]);
  expect((await focused(app)).card).toBe(1);
  // Page 5 to the front.
  await press(app, Key.END, Key.CONTROL, Key.HOME);
  expect(await cardPages(app, 5)).toEqual([5, 2, 1, 3, 4]);
  // Page 3 deleted: its place, and the focus, pass to page 4.
  await press(app, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.DELETE);
  expect(await cardPages(app, 4)).toEqual([5, 2, 1, 4]);
  expect((await focused(app)).card).toBe(4);
  // The focused card's own buttons follow it in the Tab order.
  await press(app, Key.TAB);
  expect(await focused(app)).toMatchObject({ card: 4, name: "Rotate 90°" });
  await press(app, Key.TAB, Key.ENTER); // its Delete page button
  expect(await cardPages(app, 3)).toEqual([5, 2, 1]);
  expect((await focused(app)).card).toBe(1);
  await press(app, Key.SHIFT, Key.TAB); // back to the mode buttons, past the hint
  expect((await focused(app)).name).toBe("Rotate");

  const output = join(folder, "organized.pdf");
  await runWithKeys("Save new order", output);
  expect(readPdf(output).pageTexts).toEqual(["Five", "Two", "One"]);
}, 120_000);

/** Tab from the file zone to `button`: the preview frame is passed, never entered. */
async function pastThePreview(button: string) {
  await previewShown(app);
  const passed: string[] = [];
  for (let presses = 0; presses < 12; presses++) {
    const now = await focused(app);
    passed.push(now.tag);
    if (now.name === button) break;
    await press(app, Key.TAB);
  }
  expect(passed).not.toContain("iframe");
  expect((await focused(app)).name).toBe(button);
  // Shift+Tab goes back over it the same way.
  await press(app, Key.SHIFT, Key.TAB);
  expect((await focused(app)).tag).not.toBe("iframe");
}

it("runs Compress and PDF to Images past the preview", async () => {
  await openWithKeys("Compress PDF");
  await pastThePreview("Compress PDF");
  const output = join(folder, "smaller.pdf");
  await runWithKeys("Compress PDF", output);
  expect(readPdf(output).pageTexts).toEqual(TEXTS);

  await openWithKeys("PDF to Images");
  await pastThePreview("Convert to PNG");
  // The format by keys: JPG is the next option after PNG.
  await tabUntil(app, named("JPG"));
  await press(app, Key.ENTER);
  expect(await runWithKeys("Convert to JPG", null)).toContain("JPG");
  expect(readdirSync(join(folder, "pdf_images"))).toHaveLength(5);
}, 180_000);

it("runs Page Numbers and Watermark past the preview", async () => {
  await openWithKeys("Page Numbers");
  await pastThePreview("Add Page Numbers");
  const numbered = join(folder, "numbered.pdf");
  await runWithKeys("Add Page Numbers", numbered);
  readPdf(numbered).pageTexts.forEach((text, index) => expect(text).toContain(String(index + 1)));

  await openWithKeys("Watermark");
  await pastThePreview("Add Watermark");
  await tabUntil(app, (now) => now.tag === "input" && now.name === "Watermark Text");
  await press(app, Key.CONTROL, "a");
  await press(app, ..."DRAFT".split(""));
  const marked = join(folder, "marked.pdf");
  await runWithKeys("Add Watermark", marked);
  for (const text of readPdf(marked).pageTexts) expect(text).toContain("DRAFT");
}, 180_000);
