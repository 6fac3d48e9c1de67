// The split screen end to end: every page into a file, then a custom split
// at cut points, each file checked by its pages' texts.

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { history, successMessage, wasShown } from "./harness/outcome";
import { cardPages } from "./harness/page_cards";

let app: App;
afterAll(async () => app?.quit());

it("splits every page, then at the chosen cut points", async () => {
  const folder = scratchDir();
  const input = join(folder, "report.pdf");
  makePdf(input, ["One", "Two", "Three", "Four", "Five"]);
  const outputFolder = join(folder, "split_output");
  app = await startApp({ fileManager: true });
  await openTool(app, "Split PDF");

  await chooseFiles(app, input);
  expect(await cardPages(app, 5)).toEqual([1, 2, 3, 4, 5]);
  await app.waitForText("report.pdf — 5 pages");

  await clickButton(app, "Split all pages");
  expect(await successMessage(app)).toBe("Đã tách 5 trang thành 5 file PDF!");
  expect(readdirSync(outputFolder).sort()).toEqual([1, 2, 3, 4, 5].map((n) => `report_page_${n}.pdf`));
  expect(readPdf(join(outputFolder, "report_page_4.pdf")).pageTexts).toEqual(["Four"]);
  expect((await history(app))[0]).toMatchObject({
    tool: "split",
    toolLabel: "Split PDF",
    inputFiles: [input],
    outputPath: outputFolder,
  });
  await clickButton(app, "Show in Finder");
  await app.driver.wait(
    async () => wasShown(app, join(outputFolder, "report_page_1.pdf")),
    20_000,
    "the file manager was not asked to show the first file",
  );

  // Start New keeps the mode; the file is chosen again.
  await clickButton(app, "Start New");
  await chooseFiles(app, input);
  await cardPages(app, 5);
  await clickButton(app, "Custom split");
  const cuts = await app.driver.findElements({ css: "button[aria-label='Split after this page']" });
  expect(cuts).toHaveLength(4); // none after the last page
  // Each cut point is found by its page and waited for until its button
  // shows it set. In the full parallel run a driver click on these small
  // buttons has now and then been lost (the button never saw it; the first
  // cut set, the second not, 20 s later): such a click is tried once more,
  // with what lay under the button's centre logged, and a second loss fails.
  const cutAfter = async (page: number) => {
    const button = await app.driver.findElement({ css: `.thumb-wrapper[data-page='${page}'] button.thumb-split-line` });
    const isSet = async () => (await button.getAttribute("aria-pressed")) === "true";
    for (let attempt = 1; ; attempt++) {
      await button.click();
      try {
        await app.driver.wait(isSet, 10_000, `the cut point after page ${page} was not set`);
        return;
      } catch (error) {
        if (attempt === 2) throw error;
        const under = await app.driver.executeScript(
          `const box = arguments[0].getBoundingClientRect();
           const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
           return JSON.stringify({ box, hit: hit && hit.outerHTML.slice(0, 200), inner: [innerWidth, innerHeight] });`,
          button,
        );
        console.warn(`a click on the cut point after page ${page} was lost; trying again. ${under}`);
      }
    }
  };
  await cutAfter(2);
  await cutAfter(4);
  await app.waitForText("Will create 3 files:");
  const chips = await app.driver.findElements({ xpath: "//p[contains(.,'Will create')]/following-sibling::ul/li" });
  expect(await Promise.all(chips.map((chip) => chip.getText()))).toEqual(["Pages 1–2", "Pages 3–4", "Page 5"]);

  await clickButton(app, "Split into 3 files");
  expect(await successMessage(app)).toBe("Đã tách 5 trang thành 3 file PDF!");
  await app.waitForText("report_pages_1-2.pdf");
  expect(readPdf(join(outputFolder, "report_pages_1-2.pdf")).pageTexts).toEqual(["One", "Two"]);
  expect(readPdf(join(outputFolder, "report_pages_3-4.pdf")).pageTexts).toEqual(["Three", "Four"]);
  expect(readPdf(join(outputFolder, "report_page_5.pdf")).pageTexts).toEqual(["Five"]);
  // The earlier split's files are still there; nothing else (no temporary files).
  expect(readdirSync(outputFolder).sort()).toEqual(
    ["report_page_1.pdf", "report_page_2.pdf", "report_page_3.pdf", "report_page_4.pdf", "report_page_5.pdf",
      "report_pages_1-2.pdf", "report_pages_3-4.pdf"].sort(),
  );
  expect(readdirSync(folder).sort()).toEqual(["report.pdf", "split_output"]);
  expect(await history(app)).toHaveLength(2);
}, 120_000);
