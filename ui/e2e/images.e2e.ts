// PDF to images and images to PDF in the real window: files chosen through
// the scripted dialogs, every option set, the written files checked by
// their pixels, pages and images.
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { makePdf, scratchDir } from "./harness/files";
import { imageFacts, makeImage, pdfFacts } from "./harness/probe";
import { choosePdf, clickButton, eventually, isPressed, openTool } from "./harness/forms";
import { history } from "./harness/outcome";

const PDF_FILTER = [{ name: "PDF", extensions: ["pdf"] }];
const IMAGE_FILTER = [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }];

let app: App;
beforeAll(async () => {
  app = await startApp({ fileManager: true });
});
afterAll(async () => {
  await app?.quit();
});

const shownPaths = () => app.shownItems().map((uri) => fileURLToPath(uri));

describe("PDF to images", () => {
  // 2 by 3 inches: 144 by 216 pixels at 72 dpi, 600 by 900 at 300 dpi.
  const size = { width: 144, height: 216 };

  it("renders every page into pdf_images beside the PDF, in the chosen format and resolution", async () => {
    const dir = scratchDir();
    const input = join(dir, "báo cáo.pdf");
    makePdf(input, ["Trang một", "Trang hai"], size);
    const folder = join(dir, "pdf_images");

    await openTool(app, "PDF to Images");
    await choosePdf(app, input);
    expect(app.dialogLog().at(-1)).toMatchObject({ kind: "open", filters: PDF_FILTER, multiple: false });
    expect(await isPressed(app, "PNG")).toBe(true);
    expect(await isPressed(app, "150 DPI")).toBe(true);

    await clickButton(app, "JPG");
    await clickButton(app, "300 DPI");
    await clickButton(app, "Convert to JPG");
    await app.waitForText("Đã chuyển 2 trang PDF thành ảnh JPG!", 60_000);
    expect(readdirSync(folder).sort()).toEqual(["báo cáo_page_1.jpg", "báo cáo_page_2.jpg"]);
    for (const name of readdirSync(folder))
      expect(imageFacts(join(folder, name))).toEqual({ format: "JPEG", width: 600, height: 900 });
    // The success box lists the written images by name.
    await app.waitForText("báo cáo_page_2.jpg");

    expect((await history(app))[0]).toMatchObject({
      tool: "pdf-to-images",
      toolLabel: "PDF to Images",
      inputFiles: [input],
      outputPath: folder,
      status: "success",
    });
    // Show in Finder reveals the first image; the history keeps the folder.
    await app.clickText("Show in Finder");
    await eventually(shownPaths, [join(folder, "báo cáo_page_1.jpg")]);

    // Start New keeps the options for the next file.
    await app.clickText("Start New");
    await app.waitForText("Click to select a PDF file");
    await choosePdf(app, input);
    expect(await isPressed(app, "JPG")).toBe(true);
    expect(await isPressed(app, "300 DPI")).toBe(true);

    rmSync(folder, { recursive: true });
    await clickButton(app, "PNG");
    await clickButton(app, "72 DPI");
    await clickButton(app, "Convert to PNG");
    await app.waitForText("Đã chuyển 2 trang PDF thành ảnh PNG!", 60_000);
    expect(readdirSync(folder).sort()).toEqual(["báo cáo_page_1.png", "báo cáo_page_2.png"]);
    for (const name of readdirSync(folder))
      expect(imageFacts(join(folder, name))).toEqual({ format: "PNG", width: 144, height: 216 });
    expect(await history(app)).toHaveLength(2);
  });

  it("shows the command's refusal and keeps the file for another try", async () => {
    const dir = scratchDir();
    const input = join(dir, "gone.pdf");
    makePdf(input, ["x"], size);
    await openTool(app, "PDF to Images");
    await choosePdf(app, input);
    await app.waitForText("gone.pdf");
    rmSync(input);
    const before = (await history(app)).length;
    await clickButton(app, "Convert to PNG");
    await app.waitForText(`File không tồn tại: ${input}`);
    expect(await history(app)).toHaveLength(before);
    await app.waitForText("Click to replace");
  });
});

describe("images to PDF", () => {
  it("makes one page per image in the arranged order, beside the first image", async () => {
    const dir = scratchDir();
    const other = join(dir, "thư mục khác");
    mkdirSync(other);
    const red = join(dir, "đỏ.png");
    const green = join(dir, "xanh lá.jpg");
    const blue = join(other, "xanh.PNG");
    makeImage(red, 60, 40, "ff0000");
    makeImage(green, 30, 50, "00ff00");
    makeImage(blue, 20, 20, "0000ff");

    await openTool(app, "Images to PDF");
    app.answerDialogs([red, green]);
    await app.clickText("Click to select images");
    await app.waitForText("2 images selected");
    expect(app.dialogLog().at(-1)).toMatchObject({ kind: "open", filters: IMAGE_FILTER, multiple: true });
    app.answerDialogs([blue, red]);
    await app.clickText("Click to add more images");
    await app.waitForText("Convert 4 images to PDF");

    // blue to the top, the second red removed: blue, red, green.
    const rowButtons = (label: string) => app.driver.findElements(By.css(`button[aria-label="${label}"]`));
    await (await rowButtons("Up"))[2].click();
    await (await rowButtons("Up"))[1].click();
    await (await rowButtons("Remove"))[3].click();
    await app.waitForText("Convert 3 images to PDF");
    expect(await (await rowButtons("Up"))[0].isEnabled()).toBe(false);
    expect(await (await rowButtons("Down"))[2].isEnabled()).toBe(false);

    await clickButton(app, "Convert 3 images to PDF");
    await app.waitForText("Đã chuyển 3 ảnh thành PDF thành công!", 60_000);
    // Beside the image that stands first when the run starts.
    const output = join(other, "images_combined.pdf");
    const facts = pdfFacts(output);
    expect(facts.pages!.map((page) => [page.width, page.height])).toEqual([
      [595, 842],
      [595, 842],
      [595, 842],
    ]);
    expect(facts.pages!.map((page) => page.images)).toEqual([
      [{ width: 20, height: 20 }],
      [{ width: 60, height: 40 }],
      [{ width: 30, height: 50 }],
    ]);
    const colours = facts.pages!.map((page) => page.centreColour.map((value) => Math.round(value / 255)));
    expect(colours).toEqual([
      [0, 0, 1],
      [1, 0, 0],
      [0, 1, 0],
    ]);

    expect((await history(app))[0]).toMatchObject({
      tool: "images-to-pdf",
      toolLabel: "Images to PDF",
      inputFiles: [blue, red, green],
      outputPath: output,
      status: "success",
    });
    await app.clickText("Show in Finder");
    await eventually(() => shownPaths().at(-1), output);
  });

  it("shows the refusal of a palette PNG and keeps the list", async () => {
    const dir = scratchDir();
    const palette = join(dir, "palette.png");
    makeImage(palette, 10, 10, "336699", { indexed: true });
    await openTool(app, "Images to PDF");
    app.answerDialogs(palette);
    await app.clickText("Click to select images");
    await clickButton(app, "Convert 1 image to PDF");
    await app.waitForText("Định dạng màu PNG không được hỗ trợ: Indexed");
    await app.waitForText("1 images selected");
    expect(readdirSync(dir)).toEqual(["palette.png"]);
  });
});
