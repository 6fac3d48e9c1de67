// The page editor in the real window: text boxes placed, changed and moved,
// strokes drawn with the real pointer, undo, the page strip's marks, and the
// saved copy showing the texts and strokes where they were put.
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App, type Box } from "./harness/app";
import { A4, makePdf, pdfSpans, renderPage, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { clickAt, pointerPath } from "./harness/pointer";

describe("page editor", () => {
  let app: App;
  let dir: string;
  let input: string;

  beforeAll(async () => {
    app = await startApp({ fileManager: true });
    dir = scratchDir();
    input = join(dir, "Báo cáo.PDF");
    makePdf(input, ["Trang một", "Trang hai"]);
    await openTool(app, "Edit PDF");
  });
  afterAll(async () => {
    await app?.quit();
  });

  async function openInput(): Promise<Box> {
    await chooseFiles(app, input);
    return app.boxOf(await app.find("canvas"));
  }

  /** A point of the page image (the canvas shows it at its own size) in the window. */
  const on = (canvas: Box, x: number, y: number): [number, number] => [canvas.left + x, canvas.top + y];

  const popupButton = (text: string) =>
    app.driver.findElement(By.xpath(`//div[@role="dialog"]//button[normalize-space()="${text}" or @aria-label="${text}"]`));

  async function typeText(canvas: Box, x: number, y: number, ...keys: string[]) {
    await clickButton(app, "Add Text");
    await clickAt(app, ...on(canvas, x, y));
    const field = await app.find('div[role="dialog"] textarea');
    await field.sendKeys(...keys);
  }

  it("places, changes and moves texts, draws, undoes and saves them onto the right pages", async () => {
    const canvas = await openInput();
    expect(canvas.width).toBe(800);
    await app.waitForText("0 edits");

    // Escape cancels: nothing added, the text mode stays for the next press.
    await typeText(canvas, 400, 300, "discarded", Key.ESCAPE);
    await app.driver.wait(async () => (await app.driver.findElements(By.css('div[role="dialog"]'))).length === 0, 5000);
    expect(await (await app.find('button[aria-label="Add Text"]')).getAttribute("aria-pressed")).toBe("true");
    await clickAt(app, ...on(canvas, 100, 150));
    await (await app.find('div[role="dialog"] textarea')).sendKeys("Hello Zarvo");
    // Shift and Enter breaks the line, Enter alone commits.
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ENTER).keyUp(Key.SHIFT).perform();
    await (await app.find('div[role="dialog"] textarea')).sendKeys("second line", Key.ENTER);
    await app.waitForText("1 edits");
    expect(await (await app.find('button[aria-label="Add Text"]')).getAttribute("aria-pressed")).toBe("false");

    // Dragged by the pointer from where it was grabbed: its top-left goes from (100, 150) to (300, 250).
    await pointerPath(app, [on(canvas, 110, 160), on(canvas, 180, 200), on(canvas, 310, 260)]);

    // Its edit badge opens it again: bold and red, committed with the pop-up's button.
    const width = (await app.driver.executeScript(
      `const c = document.createElement("canvas").getContext("2d");
       c.font = "16px Helvetica, Helvetica, Arial, sans-serif";
       return Math.max(c.measureText("Hello Zarvo").width, c.measureText("second line").width);`,
    )) as number;
    await clickAt(app, ...on(canvas, 300 + width + 4 + 9, 250 - 2 + 9));
    const field = await app.find('div[role="dialog"] textarea');
    expect(await field.getAttribute("value")).toBe("Hello Zarvo\nsecond line");
    await (await popupButton("Bold")).click();
    await (await popupButton("#ff0000")).click();
    await (await popupButton("Add Text")).click();
    await app.driver.wait(async () => (await app.driver.findElements(By.css('div[role="dialog"]'))).length === 0, 5000);

    // Two blue strokes, 8 pixels wide; the second is undone.
    await clickButton(app, "Draw");
    await clickButton(app, "#0066ff");
    await (await app.find('select[aria-label="Width"] option[value="8"]')).click();
    const stroke = (y: number) => [100, 150, 200, 250, 300, 350, 400].map((x) => on(canvas, x, y));
    await pointerPath(app, stroke(450));
    await pointerPath(app, stroke(520));
    await app.waitForText("3 edits");
    await clickButton(app, "Undo");
    await app.waitForText("2 edits");

    await (await app.find('nav img[alt="Page 2"]')).click();
    await app.waitForText("2 / 2");
    expect(await (await app.find('button[aria-label="Undo"]')).isEnabled()).toBe(false);
    await typeText(canvas, 150, 200, "Trang hai — chữ Việt", Key.ENTER);
    await app.waitForText("3 edits");
    const strip = await app.driver.findElements(By.xpath('//nav[.//img[@alt="Page 1"]]//button'));
    expect(await Promise.all(strip.map((page) => page.getText()))).toEqual(["1 ●", "2 ●"]);

    const output = join(dir, "đã sửa.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Save PDF");
    await app.waitForText("đã sửa.pdf");
    await app.waitForText("Done");

    expect(app.dialogLog().filter((call) => call.kind === "save").at(-1)).toMatchObject({
      filters: [{ name: "PDF", extensions: ["pdf"] }],
      defaultPath: join(dir, "Báo cáo_edited.pdf"),
    });
    const [record] = JSON.parse((await app.localStorage()).zarvo_history);
    expect(record).toMatchObject({ tool: "edit", toolLabel: "Edit PDF", inputFiles: [input], outputPath: output, status: "success" });

    // The page images are 800 pixels wide; the file measures in points.
    const image = { width: 800, height: Math.round((800 * A4.height) / A4.width) };
    const sx = A4.width / image.width;
    const sy = A4.height / image.height;
    const spans = pdfSpans(output);
    const hello = spans[0].find((span) => span.text === "Hello Zarvo");
    const second = spans[0].find((span) => span.text === "second line");
    expect(hello, JSON.stringify(spans[0])).toMatchObject({ font: "Helvetica-Bold", color: "#ff0000" });
    expect(hello!.origin[0]).toBeCloseTo(300 * sx, 0);
    expect(hello!.origin[1]).toBeCloseTo((250 + 16) * sy, 0);
    expect(second!.origin[1]).toBeCloseTo((250 + 16 + 19.2) * sy, 0);
    const pageTwo = spans[1].find((span) => span.text === "Trang hai — chữ Việt");
    expect(pageTwo, JSON.stringify(spans[1])).toBeDefined();
    expect(pageTwo!.origin[0]).toBeCloseTo(150 * sx, 0);
    expect(pageTwo!.origin[1]).toBeCloseTo((200 + 16) * sy, 0);
    expect(spans[0].some((span) => span.text.includes("chữ Việt"))).toBe(false);

    const rendered = renderPage(output, 1, image.width);
    const [r, g, b] = rendered.rgb(250, 450 * (rendered.height / image.height));
    expect([r < 80, g < 160, b > 180]).toEqual([true, true, true]);
    expect(rendered.rgb(250, 520 * (rendered.height / image.height))).toEqual([255, 255, 255]); // undone
    expect(renderPage(output, 2, image.width).rgb(250, 450)).toEqual([255, 255, 255]);
  });

  it("saves a drawing of several hundred kilobytes", async () => {
    await app.clickText("Start over");
    const canvas = await openInput();
    await clickButton(app, "Draw");
    // Four long strokes of 3000 pointer positions each, sent as pointer events
    // in the page (the real pointer would take minutes for this many).
    const strokes = [0, 1, 2, 3].map((s) =>
      Array.from({ length: 3000 }, (_, i) => [100.123456 + (i % 600) + i / 7, 120.654321 + s * 90 + 40 * Math.sin(i / 50)]),
    );
    const json = JSON.stringify(strokes.flat().map(([x, y]) => ({ x, y })));
    expect(json.length).toBeGreaterThan(300_000);
    await app.driver.executeScript(
      `const [canvas, strokes] = arguments;
       const box = canvas.getBoundingClientRect();
       const send = (type, [x, y]) => canvas.dispatchEvent(new PointerEvent(type,
         { clientX: box.left + x, clientY: box.top + y, button: 0, buttons: type === "pointerup" ? 0 : 1, bubbles: true }));
       for (const points of strokes) {
         send("pointerdown", points[0]);
         for (const point of points.slice(1)) send("pointermove", point);
         send("pointerup", points[points.length - 1]);
       }`,
      await app.find("canvas"),
      strokes,
    );
    await app.waitForText("4 edits");
    void canvas;

    const output = join(dir, "long strokes.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Save PDF");
    await app.waitForText("long strokes.pdf", 60_000);
    const rendered = renderPage(output, 1, 800);
    const scale = rendered.height / Math.round((800 * A4.height) / A4.width);
    const [first] = strokes[0];
    expect(rendered.rgb(first[0], first[1] * scale)[0]).toBeLessThan(100);
  });
});
