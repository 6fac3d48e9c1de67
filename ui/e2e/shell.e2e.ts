// The shell in the real window: every dashboard card opens its screen, theme
// and language survive a restart, the history lists and clears, the about
// screen opens the home page. Screenshots of the dashboard go to
// $ZARVO_E2E_SCREENSHOTS (default: a temp folder) for a person to look at.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { clickAt, realMouseHover } from "./harness/pointer";

const SCREENSHOTS = process.env.ZARVO_E2E_SCREENSHOTS ?? join(tmpdir(), "zarvo-e2e-screenshots");

const CARDS = [
  ["merge", "Merge PDF"],
  ["split", "Split PDF"],
  ["compress", "Compress PDF"],
  ["repair", "Repair PDF"],
  ["crop", "Crop PDF"],
  ["remove-pages", "Remove Pages"],
  ["extract-pages", "Extract Pages"],
  ["organize", "Organize PDF"],
  ["edit", "Edit PDF"],
  ["pdf-to-images", "PDF to Images"],
  ["images-to-pdf", "Images to PDF"],
  ["html-to-pdf", "HTML to PDF"],
  ["pdfa", "PDF to PDF/A"],
  ["compare", "Compare PDF"],
  ["page-numbers", "Page Numbers"],
  ["watermark", "Watermark"],
  ["protect", "Protect PDF"],
  ["unlock", "Unlock PDF"],
  ["sign", "Sign PDF"],
  ["redact", "Redact PDF"],
];

async function sidebar(app: App, title: string) {
  await app.driver.findElement(By.css(`nav button[title="${title}"]`)).click();
}

async function dataTheme(app: App) {
  return app.driver.executeScript("return document.documentElement.getAttribute('data-theme')");
}

async function headings(app: App): Promise<string[]> {
  return (await app.driver.executeScript(
    "return [...document.querySelectorAll('h1, h2')].map((h) => h.innerText.trim())",
  )) as string[];
}

describe("the shell", () => {
  let app: App;
  beforeAll(async () => {
    mkdirSync(SCREENSHOTS, { recursive: true });
    app = await startApp({ fileManager: true });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("shows the dashboard's 20 cards in their groups, each opening its own screen", async () => {
    await app.waitForText("Every tool you need to work with PDFs");
    const groups = (await app.driver.executeScript(
      "return [...document.querySelectorAll('section')].map((s) => [s.querySelector('h2').innerText, s.querySelectorAll('button').length])",
    )) as [string, number][];
    expect(groups).toEqual([
      ["📋 ORGANIZE & EDIT", 9],
      ["🔄 CONVERT", 5],
      ["🛡️ STAMP & SECURITY", 6],
    ]);
    const cardTitles = (await app.driver.executeScript(
      "return [...document.querySelectorAll('section button')].map((b) => b.querySelector('span span span').innerText)",
    )) as string[];
    expect(cardTitles).toEqual(CARDS.map(([, title]) => title));
    // Offline: everything the page loaded came from the program itself.
    const loaded = (await app.driver.executeScript(
      "return [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)]",
    )) as string[];
    expect(loaded.filter((url) => !url.startsWith("zarvo://app/"))).toEqual([]);
    // ... the bundled Inter among it.
    const interLoaded = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      document.fonts.ready.then(() => done([...document.fonts].some((face) => face.family.replace(/"/g, "") === "Inter" && face.status === "loaded")));`);
    expect(interLoaded).toBe(true);

    for (const [, title] of CARDS) {
      await app.clickText(title);
      await app.driver.wait(async () => !(await app.visibleText()).includes("Every tool you need"), 5000);
      const shown = await app.visibleText();
      expect(shown, title).toMatch(/\S/);
      // The home item stays lit on every tool screen.
      const lit = await app.driver.findElement(By.css('nav button[aria-current="page"]')).getAttribute("title");
      expect(lit, title).toBe("Home");
      await sidebar(app, "Home");
      await app.waitForText("Every tool you need");
    }
  });

  it("returns home through a screen's back button", async () => {
    await app.clickText("Merge PDF");
    await app.driver.wait(async () => !(await app.visibleText()).includes("Every tool you need"), 5000);
    await app.driver.findElement(By.css('header button[aria-label="Back"]')).click();
    await app.waitForText("Every tool you need");
  });

  it("lists the history, reveals a written file, and clears", async () => {
    const now = Date.now();
    const records = [
      { tool: "merge", toolLabel: "Ghép PDF", inputFiles: ["/docs/a.pdf", "C:\\docs\\b.pdf"], outputPath: "/docs/merged.pdf", status: "success", id: "1", timestamp: now - 5 * 60_000 },
      { tool: "crop", toolLabel: "<b>Crop PDF</b>", inputFiles: ["/docs/<img src=x>.pdf"], outputPath: "/docs/c.pdf", status: "success", id: "2", timestamp: now - 3 * 3_600_000 },
    ];
    await app.driver.executeScript("localStorage.setItem('zarvo_history', arguments[0])", JSON.stringify(records));
    await sidebar(app, "History");
    await app.waitForText("2 recent operations");
    const shown = await app.visibleText();
    expect(shown).toContain("Ghép PDF");
    expect(shown).toContain("a.pdf, b.pdf");
    expect(shown).toContain("5m ago");
    expect(shown).toContain("3h ago");
    // Names from files are text, never markup.
    expect(shown).toContain("<b>Crop PDF</b>");
    expect(shown).toContain("<img src=x>.pdf");

    const row = await app.driver.findElement(By.xpath("//li[contains(., 'Ghép PDF')]"));
    await realMouseHover(app, row);
    await row.findElement(By.css('button[title="Show in Finder"]')).click();
    await app.driver.wait(async () => app.shownItems().length > 0, 10_000);
    expect(app.shownItems()).toEqual(["file:///docs/merged.pdf"]);

    await app.clickText("Clear all");
    await app.waitForText("No history yet");
    expect(await app.visibleText()).toContain("0 recent operations");
    expect((await app.localStorage()).zarvo_history).toBeUndefined();
  });

  it("opens the configured home page from the about screen", async () => {
    await sidebar(app, "About");
    await app.waitForText("Version 0.1.0");
    expect(await app.driver.findElements(By.css('header button[aria-label="Back"]'))).toHaveLength(0);
    await app.driver.findElement(By.xpath("//button[contains(., 'zarvo.invalid')]")).click();
    await app.driver.wait(async () => app.dialogLog().some((call) => call.kind === "open_url"), 10_000);
    expect(app.dialogLog().filter((call) => call.kind === "open_url")).toEqual([
      { kind: "open_url", url: "https://zarvo.invalid/" },
    ]);
    await app.waitForText("Version 0.1.0");
  });

  it("keeps the theme and the language across a restart", async () => {
    await sidebar(app, "Home");
    await app.screenshot(join(SCREENSHOTS, `dashboard-${await dataTheme(app)}.png`));
    const before = await dataTheme(app);
    const toggle = before === "dark" ? "Light mode" : "Dark mode";
    await app.driver.findElement(By.css(`button[title="${toggle}"]`)).click();
    const after = before === "dark" ? "light" : "dark";
    expect(await dataTheme(app)).toBe(after);
    await app.screenshot(join(SCREENSHOTS, `dashboard-${after}.png`));

    await app.driver.findElement(By.css('button[title="Language"]')).click();
    await app.clickText("Deutsch");
    await app.waitForText("PDF zusammenführen");
    // Not in the German table: shown in English.
    expect(await app.visibleText()).toContain("Crop PDF");

    app = await app.restart();
    await app.waitForText("PDF zusammenführen");
    expect(await dataTheme(app)).toBe(after);
    expect(await app.localStorage()).toMatchObject({ zarvo_locale: "de", zarvo_theme: after });
    expect(await headings(app)).toContain("Zarvo");
  });

  it("renders the dashboard in Vietnamese and Japanese", async () => {
    for (const [name, sample] of [
      ["Tiếng Việt", "Ghép PDF"],
      ["日本語", "PDF結合"],
    ]) {
      await app.driver.findElement(By.css('button[title]:has(svg.lucide-languages)')).click();
      await app.clickText(name);
      await app.waitForText(sample);
      for (const theme of ["dark", "light"]) {
        if ((await dataTheme(app)) !== theme) await app.driver.findElement(By.css('button[title$=" mode"]')).click();
        await app.screenshot(join(SCREENSHOTS, `dashboard-${sample === "Ghép PDF" ? "vi" : "ja"}-${theme}.png`));
      }
    }
  });
});

// Runs in the page: for each row of the open language list that shows whole
// in the list, whether a press at its middle and near its left end reaches it.
const ROWS_PRESSABLE = `
  const list = document.querySelector('[role="listbox"]').parentElement;
  const view = list.getBoundingClientRect();
  return [...list.querySelectorAll('[role="option"] button')].flatMap((row) => {
    const box = row.getBoundingClientRect();
    if (box.top < view.top || box.bottom > view.bottom) return [];
    const y = box.top + box.height / 2;
    const reaches = (x) => row.contains(document.elementFromPoint(x, y));
    return [[row.innerText.trim(), reaches(box.left + box.width / 2) && reaches(box.left + 8)]];
  });
`;

describe("the language list in the smallest window", () => {
  let app: App;
  beforeAll(async () => {
    app = await startApp();
    await app.driver.manage().window().setRect({ width: 900, height: 600 });
    await app.driver.wait(async () => (await app.driver.executeScript("return innerWidth")) === 900, 10_000);
  });
  afterAll(async () => {
    await app?.quit();
  });

  const picker = () => app.driver.findElement(By.css('button[aria-haspopup="listbox"]'));
  const listOpen = async () => (await app.driver.findElements(By.css('[role="listbox"]'))).length > 0;

  it("lies above every screen: each row it shows can be pressed", async () => {
    for (const open of [() => sidebar(app, "Home"), () => sidebar(app, "History"), () => app.clickText("Split PDF")]) {
      await sidebar(app, "Home");
      await open();
      await picker().click();
      for (const scroll of ["0", "list.scrollHeight"]) {
        await app.driver.executeScript(`const list = document.querySelector('[role="listbox"]').parentElement; list.scrollTop = ${scroll};`);
        const rows = (await app.driver.executeScript(ROWS_PRESSABLE)) as [string, boolean][];
        expect(rows.length).toBeGreaterThanOrEqual(8);
        expect(rows.filter(([, pressable]) => !pressable)).toEqual([]);
      }
      // Escape closes it.
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await app.driver.wait(async () => !(await listOpen()), 5000);
    }
  });

  it("takes a press on a low row with the real pointer", async () => {
    await sidebar(app, "Home");
    await picker().click();
    // The lowest row shown whole, over the dashboard's cards.
    const [name, x, y] = (await app.driver.executeScript(`
      const list = document.querySelector('[role="listbox"]').parentElement;
      const bottom = list.getBoundingClientRect().bottom;
      const rows = [...list.querySelectorAll('[role="option"] button')].filter((row) => row.getBoundingClientRect().bottom <= bottom);
      const box = rows.at(-1).getBoundingClientRect();
      return [rows.at(-1).innerText.trim(), box.left + box.width / 3, box.top + box.height / 2];`)) as [string, number, number];
    expect(y).toBeGreaterThan(300);
    expect(name).toContain("Español");
    await clickAt(app, x, y);
    await app.waitForText("Unir PDF");
    expect((await app.localStorage()).zarvo_locale).toBe("es");
    expect(await listOpen()).toBe(false);
  });
});
