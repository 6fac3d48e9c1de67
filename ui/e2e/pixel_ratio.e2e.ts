// The window on a screen of two device pixels per CSS pixel (GDK_SCALE=2),
// as most laptop screens are: page images have a pixel for each device pixel
// they cover, and the screen shows the page that sharp, not stretched.
import { join } from "node:path";
import { Key, type WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App, type Box } from "./harness/app";
import { A4, makePdf, pdfSpans, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, goHome, openTool } from "./harness/forms";
import { card } from "./harness/page_cards";
import { clickAt } from "./harness/pointer";
import { shownPage } from "./harness/probe";

// Small print over the whole page: what a stretched image makes soft.
const PAGE_TEXT = Array.from({ length: 36 }, (_, line) => `${line + 1}. Sharp small print 0123456789 ÀÉÎÕÜ ẞ éèêë ff fi`).join("\n");

interface Covered {
  ratio: number;
  /** The element's pixels (an image's or a canvas's own). */
  pixels: [number, number];
  /** Its box in CSS pixels. */
  box: Box;
  /** Device pixels per pixel of the element as shown: at most 1 when each device pixel has one of its own. */
  stretch: number;
}

// Runs in the page. An image is shown as the card's style fits it (contain:
// the whole image, as large as the box lets it be).
const COVERED = `
  const element = arguments[0];
  const r = element.getBoundingClientRect();
  const pixels = element instanceof HTMLImageElement ? [element.naturalWidth, element.naturalHeight] : [element.width, element.height];
  const shown = Math.min(r.width / pixels[0], r.height / pixels[1]);
  return { ratio: devicePixelRatio, pixels, box: { left: r.left, top: r.top, width: r.width, height: r.height },
           stretch: shown * devicePixelRatio };
`;

// Runs in the page: "" when no animation or transition runs on the element or
// the card around it and it is drawn at its layout size (no transform), else
// what still moves.
const AT_REST = `
  const element = arguments[0];
  const around = element.closest(".thumb-card") ?? element;
  const moving = around.getAnimations({ subtree: true }).filter((animation) => animation.playState === "running");
  const width = element.getBoundingClientRect().width;
  // The laid-out width, unrounded (offsetWidth rounds it: grid columns are often fractional).
  const laidOut = parseFloat(getComputedStyle(element).width);
  if (!moving.length && Math.abs(width - laidOut) < 0.01) return "";
  const names = moving.map((animation) => animation.animationName ?? animation.transitionProperty ?? "?");
  return "animations [" + names.join(", ") + "], drawn " + width + " px wide of " + laidOut;
`;

describe("page images on a screen of two device pixels per CSS pixel", () => {
  let app: App;
  let input: string;
  let shots: string;

  beforeAll(async () => {
    app = await startApp({ env: { GDK_SCALE: "2" } });
    const dir = scratchDir();
    shots = scratchDir();
    input = join(dir, "small print.pdf");
    makePdf(input, [PAGE_TEXT, PAGE_TEXT]);
  });
  afterAll(async () => {
    await app?.quit();
  });

  // How much nearer the screen must be to the page as made than to it
  // stretched. An image whose own pixels reach the screen is 0.2 to 0.6 of
  // the way (the far end where the grid gives a card a fraction of a pixel:
  // the screen then places the image as no whole-pixel fit quite matches); a
  // screen that stretches is several times as far from "made" as from
  // "stretched".
  const NEARER = 0.75;

  const covered = async (element: WebElement) => (await app.driver.executeScript(COVERED, element)) as Covered;

  /**
   * Waits until `element` stands at its own size: a card fades and grows into
   * place, and on a busy machine it may still be growing when it is found.
   */
  async function atRest(element: WebElement, name: string) {
    let motion = "";
    await app.driver
      .wait(async () => (motion = (await app.driver.executeScript(AT_REST, element)) as string) === "", 20_000)
      .catch(() => {
        throw new Error(`${name}: the element kept moving: ${motion}`);
      });
  }

  /**
   * How far the page shown by `element` on a screenshot is from the page
   * drawn as wide as its image was made (`made`), and as wide as the element
   * is in CSS pixels (`stretched`: what a screen shows of an image made for a
   * ratio of 1), both fitted to the element's device pixels. The first is
   * much the nearer only when the image's own pixels reach the screen.
   */
  async function onScreen(element: WebElement, imageWidth: number, name: string) {
    await atRest(element, name);
    const shot = join(shots, name);
    await app.screenshot(shot);
    // Where it stands once the page is at rest, as the screenshot shows it.
    const { box } = await covered(element);
    const device = { left: box.left * 2, top: box.top * 2, width: box.width * 2, height: box.height * 2 };
    const [made, stretched] = shownPage(shot, device, input, 1, [imageWidth, Math.round(box.width)]);
    return { made, stretched };
  }

  it("shows a grid card's page image with a pixel for each device pixel", async () => {
    await openTool(app, "Remove Pages");
    await chooseFiles(app, input);
    const image = await (await card(app, 1)).findElement({ css: "img.thumb-img" });
    await atRest(image, "card");
    const box = await app.boxOf(image);
    const shown = await covered(image);
    expect(shown.ratio).toBe(2);
    // Made as wide as the card shows it: one image pixel for each device pixel.
    expect(shown.pixels[0], JSON.stringify(shown)).toBe(Math.round(box.width * 2));
    expect(shown.stretch, JSON.stringify(shown)).toBeLessThanOrEqual(1);

    const { made, stretched } = await onScreen(image, shown.pixels[0], "card.png");
    expect(made, `as made ${made}, stretched ${stretched}`).toBeLessThan(stretched * NEARER);
  });

  it.each(["Crop PDF", "Sign PDF"])("makes the page image on %s as wide as the page is shown", async (tool) => {
    await goHome(app);
    await openTool(app, tool);
    await chooseFiles(app, input);
    const image = await app.find("img[alt='Page 1']");
    await atRest(image, tool);
    const box = await app.boxOf(image);
    const shown = await covered(image);
    // The page fills its column: one image pixel for each device pixel it covers.
    expect(shown.pixels[0], JSON.stringify(shown)).toBe(Math.round(box.width * 2));
    expect(shown.stretch, JSON.stringify(shown)).toBeLessThanOrEqual(1);
  });

  it("draws the editor's page at the screen's resolution and saves texts where they were placed", async () => {
    await openTool(app, "Edit PDF");
    await chooseFiles(app, input);
    const canvas = await app.find("canvas");
    const box = await app.boxOf(canvas);
    const shown = await covered(canvas);
    // Laid out as on any screen: 800 CSS pixels wide, twice that many pixels behind it.
    expect(box.width).toBe(800);
    expect(shown.pixels[0]).toBe(1600);
    expect(shown.pixels[1]).toBeGreaterThanOrEqual(Math.floor(box.height * 2));
    expect(shown.stretch, JSON.stringify(shown)).toBeLessThanOrEqual(1);

    // The strip's pages too: as wide as shown, at the screen's ratio.
    const stripPage = await app.find("nav img[alt='Page 1']");
    const inStrip = await covered(stripPage);
    expect(inStrip.pixels[0], JSON.stringify(inStrip)).toBe(Math.round(inStrip.box.width * 2));

    // The screen shows the page pixel for pixel over the whole canvas (a page
    // drawn into a corner of the backing store would match neither).
    const { made, stretched } = await onScreen(canvas, shown.pixels[0], "editor.png");
    expect(made, `as made ${made}, stretched ${stretched}`).toBeLessThan(stretched * NEARER);

    // A text is saved where it was placed, in the page's units as on any screen.
    await clickButton(app, "Add Text");
    await clickAt(app, box.left + 120, box.top + 200);
    await (await app.find('div[role="dialog"] textarea')).sendKeys("Placed here", Key.ENTER);
    await app.waitForText("1 edits");
    const output = join(shots, "edited.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Save PDF");
    await app.waitForText("Done");
    const placed = pdfSpans(output)[0].find((span) => span.text === "Placed here");
    const unit = A4.width / 800;
    expect(placed, JSON.stringify(pdfSpans(output)[0])).toBeDefined();
    expect(placed!.origin[0]).toBeCloseTo(120 * unit, 0);
    expect(placed!.origin[1]).toBeCloseTo((200 + 16) * unit, 0);
  });
});

// Runs in the page: every card's page image, its pixels against the width it
// is shown at, and whether the grid's box scrolls.
const GRID_IMAGES = `
  const images = [...document.querySelectorAll(".thumb-card img.thumb-img")];
  const box = document.querySelector(".thumb-card")?.closest("[data-card-box]");
  return {
    images: images.map((image) => ({ pixels: image.naturalWidth, shown: image.getBoundingClientRect().width })),
    scrolls: box ? box.scrollHeight > box.clientHeight : null,
  };
`;

interface GridImages {
  images: { pixels: number; shown: number }[];
  scrolls: boolean | null;
}

// Scroll bars that take room beside what they scroll (as where overlay
// scrolling is off), in a window dragged narrower and wider, and with split
// lines: each card's image stays as wide as the card shows it.
describe.each([1, 2])("grid cards at ratio %i, with scroll bars that take room", (ratio) => {
  let app: App;
  let input: string;

  beforeAll(async () => {
    app = await startApp({ env: { GDK_SCALE: String(ratio), GTK_OVERLAY_SCROLLING: "0" } });
    input = join(scratchDir(), "three pages.pdf");
    makePdf(input, ["one", "two", "three"]);
  });
  afterAll(async () => {
    await app?.quit();
  });

  /** Waits until `count` cards show images made for their width; the last reading otherwise. */
  async function sharpCards(count: number, name: string): Promise<GridImages> {
    let grid: GridImages = { images: [], scrolls: null };
    const sharp = () =>
      grid.images.length === count &&
      grid.images.every(({ pixels, shown }) => Number.isInteger(shown) && pixels === shown * ratio);
    await app.driver
      .wait(async () => sharp() || ((grid = (await app.driver.executeScript(GRID_IMAGES)) as GridImages), sharp()), 15_000)
      .catch(() => {
        throw new Error(`${name}: ${JSON.stringify(grid)}`);
      });
    return grid;
  }

  it("makes every card's image as wide as the card shows it, without a scroll bar beside cards that fit", async () => {
    await openTool(app, "Split PDF");
    await chooseFiles(app, input);
    const wide = await sharpCards(3, "wide window");
    expect(wide.scrolls).toBe(false);

    const window = app.driver.manage().window();
    const { width, height } = await window.getRect();
    await window.setRect({ width: Math.round(width * 0.7), height });
    const narrow = await sharpCards(3, "narrow window");
    expect(narrow.images[0].shown).toBeLessThan(wide.images[0].shown);
    expect(narrow.scrolls).toBe(false);

    await app.clickText("Custom split");
    const split = await sharpCards(3, "split lines");
    // The last card, without a split line after it, shows its page at the others' width.
    expect(new Set(split.images.map((image) => image.shown)).size).toBe(1);
    expect(split.images[0].shown).toBeLessThan(narrow.images[0].shown);

    await window.setRect({ width, height });
    await sharpCards(3, "wide again");
  });

  it.each([
    ["Crop PDF", "img[alt='Page 1']"],
    ["Sign PDF", "img[alt='Page 1']"],
    ["Edit PDF", "nav img[alt='Page 1']"],
  ])("makes the page image on %s as wide as a narrow window shows it", async (tool, selector) => {
    const window = app.driver.manage().window();
    const { width, height } = await window.getRect();
    await window.setRect({ width: Math.round(width * 0.7), height });
    try {
      await goHome(app);
      await openTool(app, tool);
      await chooseFiles(app, input);
      let shown: Covered | undefined;
      const image = await app.find(selector);
      await app.driver
        .wait(async () => {
          shown = (await app.driver.executeScript(COVERED, image)) as Covered;
          return shown.pixels[0] === Math.round(shown.box.width * ratio);
        }, 15_000)
        .catch(() => {
          throw new Error(`${tool}: ${JSON.stringify(shown)}`);
        });
      expect(shown!.stretch, JSON.stringify(shown)).toBeLessThanOrEqual(1.01);
    } finally {
      await window.setRect({ width, height });
    }
  });
});
