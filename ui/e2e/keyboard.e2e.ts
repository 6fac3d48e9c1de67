// Each page-marking screen and each screen with the preview, worked with the
// keyboard alone (Tab, Shift+Tab, arrows, Enter, Space, Delete): the native
// dialogs answer from the answers file, everything else is keys. The preview
// frame is passed by Tab, and a finished run leaves the focus on its result.

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { A4, makePdf, pdfBoxes, pdfSpans, readPdf, scratchDir } from "./harness/files";
import { previewShown } from "./harness/forms";
import { focused, Key, press, tabBackUntil, tabUntil, type Focused } from "./harness/keys";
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

/**
 * From the home screen: Tab to the tool's card, Enter (the screen's heading
 * then has the focus), then Tab to the file zone and Enter (the dialog
 * answers `input`).
 */
async function openWithKeys(title: string, fileZone = "Click to select a PDF file") {
  await tabUntil(app, (now) => now.name.startsWith(title));
  await press(app, Key.ENTER);
  await app.waitForText(fileZone);
  expect((await focused(app)).tag).toBe("h1");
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

it("signs with the keys: the page takes the focus, the arrows move the mark, Enter places it", async () => {
  await openWithKeys("Sign PDF");
  // The file zone is gone: the page has the focus, with the mark below its middle (0.5, 0.75).
  await app.driver.wait(async () => (await focused(app)).label === "Page 1", 10_000);
  expect(await app.driver.findElements({ css: "[data-key-mark]" })).toHaveLength(1);
  await press(app, Key.SHIFT, Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ARROW_DOWN);
  await press(app, Key.ARROW_RIGHT, Key.ENTER); // placed at 0.31, 0.85
  // Once placed, the arrows move the signature itself.
  await press(app, Key.ARROW_DOWN);
  await tabUntil(app, (now) => now.tag === "input");
  await press(app, ..."Ada Keys".split(""));
  const output = join(folder, "signed.pdf");
  await runWithKeys("Sign PDF", output);
  const [signed] = pdfSpans(output)[0].filter((span) => span.text === "Ada Keys");
  expect(signed.origin[0] / A4.width).toBeCloseTo(0.31, 2);
  expect(signed.origin[1] / A4.height).toBeCloseTo(0.86, 2);
}, 120_000);

it("crops with the keys: the area and each edge are stops moved by the arrows", async () => {
  await openWithKeys("Crop PDF");
  await app.driver.wait(async () => (await focused(app)).label === "Area to keep", 10_000);
  await press(app, Key.TAB);
  expect((await focused(app)).label).toBe("Top edge");
  await press(app, Key.SHIFT, Key.ARROW_DOWN, Key.ARROW_DOWN); // 0.05 to 0.25
  await press(app, Key.ARROW_LEFT); // not this edge's way: nothing
  await press(app, Key.TAB);
  expect((await focused(app)).label).toBe("Right edge");
  await press(app, Key.ARROW_LEFT, Key.ARROW_LEFT); // 0.95 to 0.93
  await press(app, Key.TAB, Key.TAB);
  expect((await focused(app)).label).toBe("Left edge");
  await press(app, Key.SHIFT, Key.ARROW_RIGHT); // 0.05 to 0.15
  const output = join(folder, "cropped.pdf");
  await runWithKeys("Crop PDF", output);
  const [{ mediaBox, cropBox }] = pdfBoxes(output);
  const [x0, y0, x1, y1] = mediaBox!;
  const fractions = [(cropBox![0] - x0) / (x1 - x0), (y1 - cropBox![3]) / (y1 - y0), (cropBox![2] - x0) / (x1 - x0), (y1 - cropBox![1]) / (y1 - y0)];
  [0.15, 0.25, 0.93, 0.95].forEach((expected, index) => expect(fractions[index]).toBeCloseTo(expected, 2));
}, 120_000);

it("adds a text in the editor with the keys: the strip is one stop, the page takes Enter", async () => {
  await openWithKeys("Edit PDF");
  // The strip's page has the focus; the arrows turn pages and the focus goes along.
  await app.driver.wait(async () => (await focused(app)).label === "Page 1", 10_000);
  await press(app, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_UP);
  await app.waitForText("2 / 5");
  expect((await focused(app)).label).toBe("Page 2");
  // One Tab leaves the strip for the toolbar's first button.
  await press(app, Key.TAB);
  expect((await focused(app)).label).toBe("Add Text");
  await press(app, Key.ENTER);
  await tabUntil(app, (now) => now.tag === "canvas");
  await press(app, Key.SHIFT, Key.ARROW_UP, Key.ARROW_UP, Key.ARROW_LEFT, Key.ARROW_LEFT); // 0.3, 0.3
  await press(app, Key.ENTER);
  await app.driver.wait(async () => (await focused(app)).tag === "textarea", 10_000);
  await press(app, ..."Typed by keys".split(""), Key.ENTER);
  await app.waitForText("1 edits");
  // The page has the focus again, ready for the next text.
  await app.driver.wait(async () => (await focused(app)).tag === "canvas", 5000);
  const output = join(folder, "edited.pdf");
  app.answerDialogs(output);
  await tabBackUntil(app, (now) => now.name === "Save PDF");
  await press(app, Key.ENTER);
  // The done view has the focus; Tab reaches its first button.
  await app.driver.wait(async () => (await focused(app)).name === "Done", 10_000);
  await press(app, Key.TAB);
  expect((await focused(app)).name).toBe("Start over");
  const [typed] = pdfSpans(output)[1].filter((span) => span.text === "Typed by keys");
  expect(typed.origin[0] / A4.width).toBeCloseTo(0.3, 2);
  await tabUntil(app, (now) => now.name === "Back");
  await press(app, Key.ENTER);
  await app.waitForText("Remove Pages");
}, 120_000);

it("compares with the keys: the report takes the focus", async () => {
  const other = join(folder, "other.pdf");
  makePdf(other, ["One", "Two", "Three", "Four", "Changed"]);
  await openWithKeys("Compare PDF", "File A (Original)");
  app.answerDialogs(other);
  await tabUntil(app, (now) => now.name === "File B (Modified)");
  await press(app, Key.ENTER);
  await app.waitForText("other.pdf");
  await tabUntil(app, named("Compare"));
  await press(app, Key.ENTER);
  await app.driver.wait(async () => (await focused(app)).role === "status", 30_000);
  expect((await focused(app)).name).toContain("File B: 5 pages");
  await press(app, Key.TAB);
  expect((await focused(app)).name).toBe("Compare Another");
  await tabBackUntil(app, named("Back"));
  await press(app, Key.ENTER);
  await app.waitForText("Remove Pages");
}, 120_000);

it("converts HTML with the keys: the focus stays on the busy button, then goes to the result", async () => {
  await tabUntil(app, (now) => now.name.startsWith("HTML to PDF"));
  await press(app, Key.ENTER);
  await app.waitForText("Enter URL:");
  await tabUntil(app, named("HTML Code"));
  await press(app, Key.ENTER);
  await tabUntil(app, (now) => now.tag === "textarea");
  await press(app, ..."<h1>Keys only</h1>".split(""));
  await tabUntil(app, named("Convert to PDF"));
  await press(app, Key.ENTER);
  // Busy, the button keeps the focus (a disabled one would drop it to the page's start).
  const busy = await focused(app);
  expect(busy.tag).toBe("button");
  expect(["Converting...", "Convert to PDF"]).toContain(busy.name);
  await app.driver.wait(async () => (await focused(app)).role === "status", 60_000);
  expect(readPdf(join(app.folders.home, "Downloads", "html_output.pdf")).pageTexts[0]).toContain("Keys only");
  await tabUntil(app, named("Home"));
  await press(app, Key.ENTER);
  await app.waitForText("Remove Pages");
}, 120_000);

it("picks a language from a list moved through with the arrows; Escape returns to its button", async () => {
  const inList = () => app.driver.executeScript("return document.activeElement?.closest('[role=listbox]') !== null") as Promise<boolean>;
  const listShown = async () => (await app.driver.findElements({ css: "[role='listbox']" })).length > 0;
  const picker = (language: string) => (now: Focused) => now.tag === "button" && now.name.includes(language);
  await tabUntil(app, picker("English"));
  await press(app, Key.ENTER);
  // The list opens on the chosen language.
  await app.driver.wait(async () => (await inList()) && (await focused(app)).name.includes("English"), 5000);
  await press(app, Key.END);
  expect((await focused(app)).name).not.toContain("English");
  await press(app, Key.HOME, Key.ARROW_DOWN);
  expect((await focused(app)).name).toContain("Tiếng Việt");
  // Escape closes it, the focus back on its button.
  await press(app, Key.ESCAPE);
  await app.driver.wait(async () => !(await listShown()), 5000);
  expect(picker("English")(await focused(app))).toBe(true);
  // Enter on the second language switches to it, closes the list and leaves the focus on the button.
  await press(app, Key.ENTER, Key.ARROW_DOWN, Key.ENTER);
  await app.driver.wait(async () => picker("Tiếng Việt")(await focused(app)), 5000);
  expect(await listShown()).toBe(false);
  // The list is one stop: Tab out of it closes it.
  await press(app, Key.ENTER);
  await app.driver.wait(inList, 5000);
  await press(app, Key.TAB);
  await app.driver.wait(async () => !(await listShown()), 5000);
  expect(await inList()).toBe(false);
  await press(app, Key.SHIFT, Key.TAB);
  await press(app, Key.ENTER, Key.HOME, Key.ENTER);
  await app.driver.wait(async () => picker("English")(await focused(app)), 5000);
}, 60_000);
