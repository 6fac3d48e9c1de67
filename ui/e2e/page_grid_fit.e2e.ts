// The page cards show each page whole, as a viewer shows it: a landscape
// page, a page turned by /Rotate and a page cut down by its CropBox each
// appear in their own proportions inside a card of the grid's size, at one
// and at two device pixels per CSS pixel, in both themes.
import { join } from "node:path";
import type { WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App, type Box } from "./harness/app";
import { makePdf, renderPage, reshapePdf, scratchDir, type PlacedPage } from "./harness/files";
import { chooseFiles, openTool } from "./harness/forms";
import { card, cardImagesShown } from "./harness/page_cards";
import { shownPage } from "./harness/probe";

/** Mean difference per channel (0-255) under which the card shows the page itself. */
const DISTANCE = 12;
const LANDSCAPE: [number, number] = [842, 595];
const PORTRAIT: [number, number] = [595, 842];

/**
 * Coloured tiles with words in every corner and the middle: a card that cuts
 * the page, or stretches it, shows other colours where the page has them.
 */
function cornered(name: string, [width, height]: [number, number]): PlacedPage {
  return {
    size: [width, height],
    tiles: [5, 4],
    texts: [
      [`${name} TOP-LEFT`, 20, 40],
      [`${name} TOP-RIGHT`, width - 220, 40],
      [`${name} MIDDLE`, width / 2 - 80, height / 2],
      [`${name} BOTTOM-LEFT`, 20, height - 30],
      [`${name} BOTTOM-RIGHT`, width - 250, height - 30],
    ],
  };
}

// Runs in the page: the card image's box and its own pixel size, once the card stands still at its size.
const SHOWN = `
  const image = arguments[0];
  const card = image.closest(".thumb-card");
  if (card.getAnimations({ subtree: true }).some((animation) => animation.playState === "running")) return null;
  const r = image.getBoundingClientRect();
  const c = card.getBoundingClientRect();
  return { box: { left: r.left, top: r.top, width: r.width, height: r.height },
           card: { width: c.width, height: c.height },
           pixels: [image.naturalWidth, image.naturalHeight], ratio: devicePixelRatio };
`;

interface Shown {
  box: Box;
  card: { width: number; height: number };
  pixels: [number, number];
  ratio: number;
}

/** Where a picture of `shape` (width / height) stands when fitted whole and centred in `box`. */
function contained(box: Box, shape: number): Box {
  const width = Math.min(box.width, box.height * shape);
  const height = width / shape;
  return { left: box.left + (box.width - width) / 2, top: box.top + (box.height - height) / 2, width, height };
}

describe.each([1, 2])("page cards at %i device pixels per CSS pixel", (ratio) => {
  let app: App;
  let input: string;
  let shots: string;

  beforeAll(async () => {
    app = await startApp(ratio === 1 ? {} : { env: { GDK_SCALE: String(ratio) } });
    shots = scratchDir();
    input = join(shots, "shapes.pdf");
    makePdf(input, [cornered("WIDE", LANDSCAPE), cornered("TURNED", PORTRAIT), cornered("CUT", LANDSCAPE), cornered("TALL", PORTRAIT)]);
    // Page 2 turned a quarter; page 3 shows only its right two thirds and top half.
    reshapePdf(input, [
      { page: 2, rotate: 90 },
      { page: 3, cropBox: [280, 297, 842, 595] },
    ]);
  }, 120_000);
  afterAll(async () => app?.quit());

  async function inTheme(theme: string) {
    const now = () => app.driver.executeScript("return document.documentElement.dataset.theme") as Promise<string>;
    if ((await now()) !== theme) await (await app.find(`button[aria-label='${theme === "dark" ? "Dark" : "Light"} mode']`)).click();
    await app.driver.wait(async () => (await now()) === theme, 5000);
  }

  async function shownCard(page: number): Promise<{ image: WebElement; shown: Shown }> {
    const image = await (await card(app, page)).findElement({ css: "img.thumb-img" });
    await app.boxOf(image);
    let shown: Shown | null = null;
    await app.driver.wait(async () => (shown = (await app.driver.executeScript(SHOWN, image)) as Shown | null) !== null, 20_000);
    return { image, shown: shown! };
  }

  it.each(["dark", "light"])("shows every page whole in the %s theme", async (theme) => {
    if (theme === "dark") {
      await openTool(app, "Organize PDF");
      await chooseFiles(app, input);
    }
    await inTheme(theme);
    await cardImagesShown(app, 4);
    const cardSizes = new Set<string>();
    for (const page of [1, 2, 3, 4]) {
      const { shown } = await shownCard(page);
      cardSizes.add(`${shown.card.width}x${shown.card.height}`);
      // The image is the page as a viewer shows it: turned, cut to its CropBox.
      const viewed = renderPage(input, page, 100);
      const shape = viewed.width / viewed.height;
      expect(shown.pixels[0] / shown.pixels[1]).toBeCloseTo(shape, 1);
      // On the screen the whole page stands in the card, fitted to it: what
      // the window shows there is the page drawn as the viewer does.
      const shot = join(shots, `${theme}-${page}.png`);
      await app.screenshot(shot);
      const { box } = (await shownCard(page)).shown;
      const fitted = contained(box, shape);
      const device = { left: fitted.left * ratio, top: fitted.top * ratio, width: fitted.width * ratio, height: fitted.height * ratio };
      const [distance] = shownPage(shot, device, input, page, [shown.pixels[0]]);
      expect(distance, `page ${page}: ${JSON.stringify(shown)}`).toBeLessThan(DISTANCE);
    }
    // Every card has the grid's one size, whatever the page's shape.
    expect(cardSizes.size).toBe(1);
  }, 120_000);
});
