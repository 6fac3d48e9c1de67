// The organize screen end to end: cards dragged with the pointer and
// deleted, the order saved; then pages rotated.

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { history, lastSaveName, successMessage, wasShown } from "./harness/outcome";
import { card, cardAction, cardImagesShown, cardPages } from "./harness/page_cards";
import { realMouseDrag } from "./harness/pointer";

let app: App;
afterAll(async () => app?.quit());

it("saves the dragged order without the deleted pages, then rotates", async () => {
  const folder = scratchDir();
  const input = join(folder, "deck.pdf");
  makePdf(input, ["One", "Two", "Three", "Four", "Five"]);
  // A display of its own: the real pointer meets no other test's window.
  app = await startApp({ fileManager: true });
  await openTool(app, "Organize PDF");
  await chooseFiles(app, input);
  expect(await cardPages(app, 5)).toEqual([1, 2, 3, 4, 5]);
  // Cards are dragged once their pages show, as a person would: the grid's
  // rows take their height from the first images.
  await cardImagesShown(app, 5);

  // The first card dropped on the third takes its place: with the mouse
  // through the X server, as a person drags.
  await realMouseDrag(app, await card(app, 1), await card(app, 3));
  expect(await cardPages(app, 5)).toEqual([2, 3, 1, 4, 5]);
  // The last dropped on the first.
  await realMouseDrag(app, await card(app, 5), await card(app, 2));
  expect(await cardPages(app, 5)).toEqual([5, 2, 3, 1, 4]);
  await cardAction(app, 4, "Delete page");
  expect(await cardPages(app, 4)).toEqual([5, 2, 3, 1]);
  await app.waitForText("deck.pdf — 4 pages");

  const reordered = join(folder, "reordered.pdf");
  app.answerDialogs(reordered);
  await clickButton(app, "Save new order");
  expect(await successMessage(app)).toBe("Đã sắp xếp lại 4 trang thành công! Đã bỏ 1 trang.");
  expect(lastSaveName(app)).toBe("deck_reordered.pdf");
  expect(readPdf(reordered).pageTexts).toEqual(["Five", "Two", "Three", "One"]);
  expect(readdirSync(folder).sort()).toEqual(["deck.pdf", "reordered.pdf"]);
  expect((await history(app))[0]).toMatchObject({ tool: "organize", toolLabel: "Organize PDF", inputFiles: [input], outputPath: reordered });
  await clickButton(app, "Show in Finder");
  await app.driver.wait(async () => wasShown(app, reordered), 10_000);

  // Rotating works on the input as it is; the card action marks a page for it.
  await clickButton(app, "Start New");
  await chooseFiles(app, input);
  await cardPages(app, 5);
  await cardAction(app, 2, "Rotate 90°");
  await clickButton(app, "Rotate");
  await clickButton(app, "180°");
  await (await card(app, 4)).click();
  const rotated = join(folder, "rotated.pdf");
  app.answerDialogs(rotated);
  await clickButton(app, "Rotate 2 pages 180°");
  expect(await successMessage(app)).toBe("Đã xoay 2 trang 180° thành công!");
  expect(lastSaveName(app)).toBe("deck_rotated.pdf");
  const written = readPdf(rotated);
  expect(written.pageTexts).toEqual(["One", "Two", "Three", "Four", "Five"]);
  expect(written.rotations).toEqual([0, 180, 0, 180, 0]);
  expect((await history(app))[0]).toMatchObject({ tool: "organize", toolLabel: "Organize PDF (Rotate)", outputPath: rotated });
}, 120_000);
