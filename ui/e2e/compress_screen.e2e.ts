// The compress screen end to end: the preview, the suggested name, the sizes
// shown against the files' real sizes, the written file's pages.

import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { button, chooseFiles, clickButton, openTool, previewShown } from "./harness/forms";
import { history, lastSaveName, successMessage, wasShown } from "./harness/outcome";

let app: App;
afterAll(async () => app?.quit());

function sizeText(bytes: number) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

it("compresses the chosen file and shows both sizes", async () => {
  const folder = scratchDir();
  const input = join(folder, "scan.pdf");
  makePdf(input, ["First page", "Second page", "Third page"]);
  const output = join(folder, "smaller.pdf");
  app = await startApp({ fileManager: true });
  await openTool(app, "Compress PDF");

  await chooseFiles(app, input);
  await previewShown(app);

  // Two clicks before the screen can turn busy start one run.
  app.answerDialogs(output, join(folder, "second-run.pdf"));
  await app.driver.executeScript("arguments[0].click(); arguments[0].click();", await button(app, "Compress PDF"));
  expect(await successMessage(app)).toBe("Done!");
  expect(app.dialogLog().filter((call) => call.kind === "save")).toHaveLength(1);
  expect(readdirSync(folder).sort()).toEqual(["scan.pdf", "smaller.pdf"]);
  expect(lastSaveName(app)).toBe("scan_compressed.pdf");
  expect(readPdf(output).pageTexts).toEqual(["First page", "Second page", "Third page"]);

  const before = statSync(input).size;
  const after = statSync(output).size;
  const shown = await app.visibleText();
  expect(shown).toContain(sizeText(before));
  expect(shown).toContain(sizeText(after));
  expect(shown).toContain(`Reduced by ${(((before - after) / before) * 100).toFixed(1)}%`);

  expect(await history(app)).toHaveLength(1);
  expect((await history(app))[0]).toMatchObject({ tool: "compress", toolLabel: "Compress PDF", inputFiles: [input], outputPath: output });
  await clickButton(app, "Show in Finder");
  await app.driver.wait(async () => wasShown(app, output), 10_000);
}, 120_000);
