// The signature screen in the real window: a click on the page image places
// the name; style, colour and page reach sign_pdf, and the text stands on
// that page where it was placed.
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { A4, makePdf, pdfSpans, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { clickAt } from "./harness/pointer";

describe("signature screen", () => {
  let app: App;
  let dir: string;
  let input: string;

  beforeAll(async () => {
    app = await startApp({ fileManager: true });
    dir = scratchDir();
    input = join(dir, "Hợp đồng.PDF");
    makePdf(input, ["Hợp đồng trang một", "Trang hai: ký tên ở đây"]);
    await openTool(app, "Sign PDF");
  });
  afterAll(async () => {
    await app?.quit();
  });

  // Name as typed, style, colour, page, click point; the face and ink the file must show.
  it.each([
    ["  Nguyễn Thị Hồng Nhung  ", "Style 1", "Red", 2, [0.1, 0.5], "FreeMonoOblique", "#cc1a1a"],
    ["Anna Schmidt", "Style 2", "Green", 1, [0.1, 0.3], "Helvetica-Oblique", "#1a801a"],
    ["Trần Văn Bình", "Style 3", "Blue", 2, [0.4, 0.2], "DejaVuSerif-Italic", "#1a1acc"],
    ["John Doe", "Style 4", "Black", 1, [0.5, 0.4], "Courier-BoldOblique", "#000000"],
  ] as const)("signs %j in %s, %s, on page %d", async (typed, style, color, pageNumber, [fx, fy], face, ink) => {
    await chooseFiles(app, input);
    await app.findImage('img[alt="Page 1"]');
    if (pageNumber === 2) await clickButton(app, "Next page");
    const page = await app.boxOf(await app.findImage(`img[alt="Page ${pageNumber}"]`));
    await clickAt(app, page.left + fx * page.width, page.top + fy * page.height);
    await (await app.find('input[placeholder="Your name"]')).sendKeys(typed);
    await app.clickText(style);
    await clickButton(app, color);

    const output = join(dir, `signed-${style.at(-1)}.pdf`);
    app.answerDialogs(output);
    await clickButton(app, "Sign PDF");
    await app.waitForText("Đã ký thành công! (2 trang)");

    const name = typed.trim();
    const spans = pdfSpans(output);
    const signed = spans[pageNumber - 1].filter((span) => span.text === name);
    expect(signed, JSON.stringify(spans)).toHaveLength(1);
    expect(spans[2 - pageNumber].some((span) => span.text.includes(name))).toBe(false);
    expect(signed[0].font).toBe(face);
    // The ink of the colour's swatch, give or take the rounding of its components.
    for (const channel of [1, 3, 5]) {
      const [found, wanted] = [signed[0].color, ink].map((hex) => parseInt(hex.slice(channel, channel + 2), 16));
      expect(Math.abs(found - wanted), `${signed[0].color} for ${ink}`).toBeLessThanOrEqual(2);
    }
    expect(signed[0].size).toBeCloseTo(36, 1);
    // The baseline starts where the click was (whole pixels of a 600-pixel page image: within 2 points).
    expect(Math.abs(signed[0].origin[0] - fx * A4.width)).toBeLessThan(2);
    expect(Math.abs(signed[0].origin[1] - fy * A4.height)).toBeLessThan(2);

    expect(app.dialogLog().filter((call) => call.kind === "save").at(-1)).toMatchObject({ defaultPath: "Hợp đồng_signed.pdf" });
    const [record] = JSON.parse((await app.localStorage()).zarvo_history);
    expect(record).toMatchObject({ tool: "sign", toolLabel: "Sign PDF", inputFiles: [input], outputPath: output, status: "success" });
    await app.clickText("Show in Finder");
    await expect.poll(() => app.shownItems().at(-1)).toBe(pathToFileURL(output).href);
    await app.clickText("Start New");
  });

  // Runs in the page: the previewed name's box and baseline as fractions of the page image.
  const PREVIEW_BOX = `
    const image = document.querySelector('img[alt="Page 1"]');
    const text = image.parentElement.querySelector("svg text");
    if (!text) return null;
    const page = image.getBoundingClientRect(), box = text.getBoundingClientRect();
    return {
      left: (box.left - page.left) / page.width,
      width: box.width / page.width,
      baseline: text.y.baseVal[0].value / text.ownerSVGElement.viewBox.baseVal.height,
    };`;

  // Name, style, click point; where the name's left end must then stand.
  it.each([
    ["Anna Schmidt", "Style 2", [0.2, 0.3], 0.2],
    // Wider in the file than the old preview showed: the file cut it at the edge.
    ["Nguyễn Văn Ánh", "Style 1", [0.6, 0.5], "moved left"],
    ["Trần Thị Bảo Ngọc", "Style 3", [0.97, 0.003], "moved left"],
  ] as const)("previews %j in %s as wide and where the file gets it", async (name, style, [fx, fy], left) => {
    await chooseFiles(app, input);
    const page = await app.boxOf(await app.findImage('img[alt="Page 1"]'));
    await clickAt(app, page.left + fx * page.width, page.top + fy * page.height);
    await (await app.find('input[placeholder="Your name"]')).sendKeys(name);
    await app.clickText(style);
    let preview: { left: number; width: number; baseline: number } | null = null;
    await app.driver.wait(async () => (preview = await app.driver.executeScript(PREVIEW_BOX)) !== null, 10_000);

    const output = join(dir, `previewed-${style.at(-1)}.pdf`);
    app.answerDialogs(output);
    await clickButton(app, "Sign PDF");
    await app.waitForText("Đã ký thành công! (2 trang)");
    const [signed] = pdfSpans(output)[0].filter((span) => span.text.startsWith(name.slice(0, 3)));
    // The whole name stands on the page.
    expect(signed.text).toBe(name);
    expect(signed.bbox[2]).toBeLessThanOrEqual(A4.width + 0.5);
    expect(signed.bbox[1]).toBeGreaterThanOrEqual(-0.5);
    const saved = { left: signed.origin[0] / A4.width, width: (signed.bbox[2] - signed.bbox[0]) / A4.width, baseline: signed.origin[1] / A4.height };
    // Seen is saved: within half a percent of the page.
    expect(Math.abs(preview!.left - saved.left), JSON.stringify({ preview, saved })).toBeLessThan(0.005);
    expect(Math.abs(preview!.width - saved.width), JSON.stringify({ preview, saved })).toBeLessThan(0.005);
    expect(Math.abs(preview!.baseline - saved.baseline), JSON.stringify({ preview, saved })).toBeLessThan(0.005);
    // Moved left: as far as keeps the name on the page, with a little room to spare.
    if (left === "moved left") expect(saved.left + saved.width).toBeGreaterThan(0.98);
    else expect(saved.left).toBeCloseTo(left, 2);
    await app.clickText("Start New");
  });

  it("says so before signing a name wider than the page", async () => {
    await chooseFiles(app, input);
    const page = await app.boxOf(await app.findImage('img[alt="Page 1"]'));
    await clickAt(app, page.left + 0.5 * page.width, page.top + 0.5 * page.height);
    const name = "Maximiliane Friederike Josephine von Hohenzollern-Sigmaringen";
    await (await app.find('input[placeholder="Your name"]')).sendKeys(name);
    await app.waitForText("This name is larger than the page: the signed file will show it cut at the page's edge.");
    const output = join(dir, "too-wide.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Sign PDF");
    await app.waitForText("Đã ký thành công! (2 trang)");
    // It starts at the page's left edge, so as much of it as fits is kept.
    const [signed] = pdfSpans(output)[0].filter((span) => span.text.startsWith("Maxi"));
    expect(signed.origin[0]).toBeLessThan(0.5);
    await app.clickText("Start New");
  });
});
