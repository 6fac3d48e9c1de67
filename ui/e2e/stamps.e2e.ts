// Page numbers and watermark in the real window: options set through the
// controls, the stamps read back from the written pages (PyMuPDF reads the
// turned watermark line whole), names, history and the cancel path.
import { rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { A4, makePdf, readPdf, scratchDir } from "./harness/files";
import { pdfFacts } from "./harness/probe";
import { clickButton, eventually, isButtonEnabled, openToolWithPdf, slideTo, typeInto } from "./harness/forms";
import { history } from "./harness/outcome";

const PDF_FILTER = [{ name: "PDF", extensions: ["pdf"] }];
const PAGE_WIDTH = A4.width;

let app: App;
beforeAll(async () => {
  app = await startApp({ fileManager: true });
});
afterAll(async () => {
  await app?.quit();
});

function threePages(dir: string): string {
  const input = join(dir, "Báo cáo.PDF");
  makePdf(input, ["Trang một", "Trang hai", "Trang ba"]);
  return input;
}

describe("page numbers", () => {
  it("stamps the chosen format, place and size on every page", async () => {
    const dir = scratchDir();
    const input = threePages(dir);
    const output = join(dir, "đã đánh số.pdf");
    await openToolWithPdf(app, "Page Numbers", input);
    expect(await app.visibleText()).toContain("Add Page Numbers");

    await clickButton(app, "Top Right");
    await clickButton(app, "1/10");
    await slideTo(app, "Size", 16);
    await app.waitForText("16pt");
    app.answerDialogs(output);
    await clickButton(app, "Add Page Numbers");
    await app.waitForText("Đã đánh số 3 trang thành công!", 60_000);
    expect(app.dialogLog().at(-1)).toEqual({
      kind: "save",
      filters: PDF_FILTER,
      defaultPath: "Báo cáo_numbered.pdf",
      multiple: null,
      message: null,
    });

    const pages = pdfFacts(output).pages!;
    expect(pages.map((page) => page.text.split("\n")[0])).toEqual(["Trang một", "Trang hai", "Trang ba"]);
    pages.forEach((page, index) => {
      const number = page.lines.find((line) => line.text === `${index + 1}/3`);
      expect(number, page.text).toBeDefined();
      expect(number!.size).toBe(16);
      // Top right: ending 40 points from the right edge, near the top.
      expect(number!.bbox[1]).toBeLessThan(40);
      expect(Math.abs(number!.bbox[2] - (PAGE_WIDTH - 40))).toBeLessThan(2);
    });
    expect((await history(app))[0]).toMatchObject({
      tool: "page-numbers",
      toolLabel: "Add Page Numbers",
      inputFiles: [input],
      outputPath: output,
      status: "success",
    });
  });

  it("runs the defaults, and a cancelled save dialog ends quietly", async () => {
    const dir = scratchDir();
    const input = threePages(dir);
    await openToolWithPdf(app, "Page Numbers", input);
    const before = await history(app);
    const dialogs = app.dialogLog().length;
    app.answerDialogs(null);
    await clickButton(app, "Add Page Numbers");
    await eventually(() => app.dialogLog().length, dialogs + 1);
    await app.driver.wait(async () => isButtonEnabled(app, "Add Page Numbers"), 10_000);
    expect(await app.visibleText()).not.toMatch(/Đã đánh số|không/);
    expect(await history(app)).toEqual(before);

    const output = join(dir, "mặc định.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Add Page Numbers");
    await app.waitForText("Đã đánh số 3 trang thành công!", 60_000);
    const pages = pdfFacts(output).pages!;
    pages.forEach((page, index) => {
      const number = page.lines.find((line) => line.text === `Page ${index + 1} of 3`)!;
      expect(number.size).toBe(10);
      // Bottom centre: centred, its baseline 30 points above the bottom.
      expect(Math.abs((number.bbox[0] + number.bbox[2]) / 2 - PAGE_WIDTH / 2)).toBeLessThan(8);
      expect(number.bbox[3]).toBeGreaterThan(page.height - 40);
    });
  });

  it("shows the command's refusal", async () => {
    const dir = scratchDir();
    const input = threePages(dir);
    await openToolWithPdf(app, "Page Numbers", input);
    rmSync(input);
    app.answerDialogs(join(dir, "out.pdf"));
    await clickButton(app, "Add Page Numbers");
    await app.waitForText(`File không tồn tại: ${input}`);
  });
});

describe("watermark", () => {
  it("draws the text turned, sized and faded over every page", async () => {
    const dir = scratchDir();
    const input = threePages(dir);
    const output = join(dir, "watermarked.pdf");
    await openToolWithPdf(app, "Watermark", input);

    await typeInto(app, "Watermark Text", "  BẢN NHÁP  ");
    await slideTo(app, "Size", 60);
    await slideTo(app, "Opacity", 50);
    await app.waitForText("60pt");
    await app.waitForText("50%");
    await clickButton(app, "30°");
    app.answerDialogs(output);
    await clickButton(app, "Add Watermark");
    await app.waitForText("Đã thêm watermark cho 3 trang!", 60_000);
    expect(app.dialogLog().at(-1)).toMatchObject({ kind: "save", filters: PDF_FILTER, defaultPath: "Báo cáo_watermarked.pdf" });

    const facts = pdfFacts(output);
    expect(facts.pages).toHaveLength(3);
    for (const page of facts.pages!) {
      const mark = page.lines.find((line) => line.text === "BẢN NHÁP");
      expect(mark, page.text).toBeDefined();
      expect(mark!.size).toBe(60);
      // Turned 30 degrees counter-clockwise: direction (cos 30°, -sin 30°).
      expect(mark!.dir[0]).toBeCloseTo(Math.cos(Math.PI / 6), 2);
      expect(mark!.dir[1]).toBeCloseTo(-0.5, 2);
      // Grey 0.6 at half opacity over white: 255 - 0.5 * 102.
      expect(Math.abs(page.middleDarkest - 204)).toBeLessThanOrEqual(3);
    }
    expect(readPdf(output).pageTexts[0]).toContain("Trang một");
    expect((await history(app))[0]).toMatchObject({
      tool: "watermark",
      toolLabel: "Add Watermark",
      inputFiles: [input],
      outputPath: output,
    });

    await app.clickText("Show in Finder");
    await app.driver.wait(async () => app.shownItems().length > 0, 10_000);
  });

  it("keeps a blank text from running and shows the command's refusal", async () => {
    const dir = scratchDir();
    const input = threePages(dir);
    await openToolWithPdf(app, "Watermark", input);
    await typeInto(app, "Watermark Text", "   ");
    expect(await isButtonEnabled(app, "Add Watermark")).toBe(false);
    await typeInto(app, "Watermark Text", "MẬT");
    rmSync(input);
    app.answerDialogs(join(dir, "out.pdf"));
    await clickButton(app, "Add Watermark");
    await app.waitForText(`File không tồn tại: ${input}`);
    expect(await isButtonEnabled(app, "Add Watermark")).toBe(true);
  });
});
