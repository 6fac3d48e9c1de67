// The repair screen end to end on a file whose cross-reference offsets are
// wrong: the rebuilt file's pages, the sizes and the recovered page count.

import { readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";
import { history, lastSaveName, successMessage, wasShown } from "./harness/outcome";

let app: App;
afterAll(async () => app?.quit());

function sizeText(bytes: number) {
  return bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`;
}

it("rebuilds a damaged file", async () => {
  const folder = scratchDir();
  const input = join(folder, "Broken.PDF");
  makePdf(input, ["Alpha", "Bravo", "Charlie"]);
  // Point the cross-reference table somewhere wrong.
  const damaged = readFileSync(input, "latin1").replace(/startxref\s+\d+/, "startxref\n17");
  writeFileSync(input, damaged, "latin1");
  const output = join(folder, "fixed.pdf");
  app = await startApp({ fileManager: true });
  await openTool(app, "Repair PDF");
  await chooseFiles(app, input);
  await app.waitForText("Broken.PDF");

  app.answerDialogs(output);
  await clickButton(app, "Repair PDF");
  expect(await successMessage(app)).toMatch(/^Đã sửa chữa PDF thành công! Khôi phục 3 trang \(/);
  expect(lastSaveName(app)).toBe("Broken_repaired.pdf");
  expect(readPdf(output).pageTexts).toEqual(["Alpha", "Bravo", "Charlie"]);
  expect(readdirSync(folder).sort()).toEqual(["Broken.PDF", "fixed.pdf"]);
  const shown = await app.visibleText();
  expect(shown).toContain(sizeText(statSync(input).size));
  expect(shown).toContain(sizeText(statSync(output).size));
  expect(shown).toMatch(/Pages recovered:\s*3/);

  expect((await history(app))[0]).toMatchObject({ tool: "repair", toolLabel: "Repair PDF", inputFiles: [input], outputPath: output });
  await clickButton(app, "Show in Finder");
  await app.driver.wait(async () => wasShown(app, output), 10_000);
}, 120_000);
