// The crop screen in the real window: the rectangle dragged with the real
// pointer on the page image, "All pages" and "Current page", and the crop
// boxes and renderings of the written file.
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App, type Box } from "./harness/app";
import { makePdf, pdfBoxes, renderPage, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { pointerPath } from "./harness/pointer";

const PDF_FILTER = [{ name: "PDF", extensions: ["pdf"] }];

// Page boxes of different sizes: each page is cropped by the same fractions
// of its own box.
const PAGES = [
  { size: [842, 595] as [number, number], texts: [["Corner", 30, 40], ["Middle of the page", 380, 300]] as [string, number, number][] },
  "A4 portrait page two",
  { size: [792, 612] as [number, number], texts: [["Page three", 300, 300]] as [string, number, number][] },
];

/** The fractions of a crop box within its media box, from the top-left. */
function fractionsOf(mediaBox: number[], cropBox: number[]) {
  const [x0, y0, x1, y1] = mediaBox;
  const w = x1 - x0;
  const h = y1 - y0;
  return { x: (cropBox[0] - x0) / w, y: 1 - (cropBox[3] - y0) / h, width: (cropBox[2] - cropBox[0]) / w, height: (cropBox[3] - cropBox[1]) / h };
}

describe("crop screen", () => {
  let app: App;
  let dir: string;
  let input: string;

  beforeAll(async () => {
    app = await startApp({ fileManager: true });
    dir = scratchDir();
    input = join(dir, "bản vẽ.pdf");
    makePdf(input, PAGES);
    await openTool(app, "Crop PDF");
  });
  afterAll(async () => {
    await app?.quit();
  });

  const at = (box: Box, fx: number, fy: number): [number, number] => [box.left + fx * box.width, box.top + fy * box.height];

  async function openInput(): Promise<Box> {
    await chooseFiles(app, input);
    return app.boxOf(await app.findImage('img[alt="Page 1"]'));
  }

  it("crops every page by the rectangle dragged on the first", async () => {
    const page = await openInput();
    await app.waitForText("Page 1 of 3");
    // Top-left handle in, bottom-right handle far beyond the page (stops at
    // its edges), then the body far to the left (stops at the left edge).
    await pointerPath(app, [at(page, 0.05, 0.05), at(page, 0.12, 0.09), at(page, 0.2, 0.1)]);
    await pointerPath(app, [at(page, 0.95, 0.95), at(page, 1.05, 1.04), at(page, 1.1, 1.08)]);
    await pointerPath(app, [at(page, 0.6, 0.55), at(page, 0.3, 0.55), at(page, -0.2, 0.55)]);

    app.answerDialogs(null); // a cancelled save dialog sends nothing
    await clickButton(app, "Crop PDF");
    await app.waitForText("Click and drag to select the area");
    expect(await app.visibleText()).not.toContain("Error");

    const output = join(dir, "all.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Crop PDF");
    await app.waitForText("Đã crop 3 trang thành công!");

    const boxes = pdfBoxes(output);
    expect(boxes).toHaveLength(3);
    const first = fractionsOf(boxes[0].mediaBox!, boxes[0].cropBox!);
    expect(first.x).toBeCloseTo(0, 6);
    expect(first.x + first.width).toBeCloseTo(0.8, 2); // the right edge where the top-left drag left it
    expect(first.y).toBeCloseTo(0.1, 2);
    expect(first.y + first.height).toBeCloseTo(1, 6);
    for (const [index, page] of boxes.entries()) {
      const fractions = fractionsOf(page.mediaBox!, page.cropBox!);
      for (const key of ["x", "y", "width", "height"] as const) expect(fractions[key], `page ${index + 1} ${key}`).toBeCloseTo(first[key], 5);
    }

    // A viewer shows the cropped page as the part of the original inside the rectangle.
    const cropped = renderPage(output, 1, 400);
    const original = renderPage(input, 1, 400, [first.x, first.y, first.width, first.height]);
    expect(cropped.height).toBeCloseTo(original.height, -1);
    expect(cropped.height / cropped.width).toBeCloseTo((first.height * 595) / (first.width * 842), 1);
    let difference = 0;
    let ink = 0;
    for (let y = 0; y < Math.min(cropped.height, original.height); y += 2)
      for (let x = 0; x < cropped.width; x += 2) {
        const [a] = cropped.rgb(x, y);
        const [b] = original.rgb(x, y);
        difference += Math.abs(a - b);
        if (a < 128) ink += 1;
      }
    expect(ink).toBeGreaterThan(20); // "Middle of the page" is inside
    expect(difference / ((cropped.width * cropped.height) / 4)).toBeLessThan(3);

    const save = app.dialogLog().filter((call) => call.kind === "save");
    expect(save.at(-1)).toMatchObject({ filters: PDF_FILTER, defaultPath: "bản vẽ_cropped.pdf" });
    expect(app.dialogLog().find((call) => call.kind === "open")).toMatchObject({ filters: PDF_FILTER, multiple: false });
    const history = JSON.parse((await app.localStorage()).zarvo_history);
    expect(history).toHaveLength(1);
    expect(history[0]).toMatchObject({ tool: "crop", toolLabel: "Crop PDF", inputFiles: [input], outputPath: output, status: "success" });

    await app.clickText("Show in Finder");
    await expect.poll(() => app.shownItems()).toEqual([pathToFileURL(output).href]);
  });

  it("crops only the page in view, from a rectangle reset by turning the page", async () => {
    await app.clickText("Start New");
    const first = await openInput();
    await pointerPath(app, [at(first, 0.05, 0.05), at(first, 0.3, 0.3)]); // forgotten on the next page
    await clickButton(app, "Next page");
    await clickButton(app, "Next page");
    await app.waitForText("Page 3 of 3");
    const third = await app.boxOf(await app.findImage('img[alt="Page 3"]'));
    await pointerPath(app, [at(third, 0.95, 0.95), at(third, 0.7, 0.8), at(third, 0.5, 0.6)]);
    await app.clickText("Current page");

    const output = join(dir, "page3.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Crop PDF");
    await app.waitForText("Đã crop 1/3 trang thành công!");

    const boxes = pdfBoxes(output);
    expect(boxes.map((page) => page.cropBox)).toEqual([null, null, expect.any(Array)]);
    const fractions = fractionsOf(boxes[2].mediaBox!, boxes[2].cropBox!);
    expect(fractions.x).toBeCloseTo(0.05, 6);
    expect(fractions.y).toBeCloseTo(0.05, 6);
    expect(fractions.width).toBeCloseTo(0.45, 2);
    expect(fractions.height).toBeCloseTo(0.55, 2);
    const history = JSON.parse((await app.localStorage()).zarvo_history);
    expect(history.map((record: { outputPath: string }) => record.outputPath)).toEqual([output, join(dir, "all.pdf")]);
  });
});
