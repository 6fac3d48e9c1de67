// PDF/A and compare in the real window: the declared level read back from
// the written file's metadata, and the changed lines of two fixtures that
// differ on known pages; compare writes no history and no file.
import { readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { makePdf, scratchDir } from "./harness/files";
import { pdfFacts } from "./harness/probe";
import { choosePdf, clickButton, openTool, selectOption } from "./harness/forms";
import { history } from "./harness/outcome";

const PDF_FILTER = [{ name: "PDF", extensions: ["pdf"] }];

let app: App;
beforeAll(async () => {
  app = await startApp({ fileManager: true });
});
afterAll(async () => {
  await app?.quit();
});

describe("PDF/A", () => {
  it("writes the chosen conformance level into the file's metadata", async () => {
    const dir = scratchDir();
    const input = join(dir, "lưu trữ.pdf");
    const output = join(dir, "lưu trữ 3u.pdf");
    makePdf(input, ["Hồ sơ một", "Hồ sơ hai"]);
    await openTool(app, "PDF to PDF/A");
    await choosePdf(app, input);
    await app.waitForText("PDF 1.7 (ISO 32000-1). Basic conformance + JPEG 2000, transparency, layers.");

    await selectOption(app, "PDF/A Conformance Level", "PDF/A-3u");
    await app.waitForText("PDF 1.7. Unicode mapping + file attachment support.");
    app.answerDialogs(output);
    await clickButton(app, "Convert to PDF/A");
    await app.waitForText("Đã chuyển đổi thành PDF/A-3u thành công! (2 trang)", 60_000);
    await app.waitForText(/Conformance Level\s*PDF\/A-3u/);
    expect(app.dialogLog().at(-1)).toMatchObject({ kind: "save", filters: PDF_FILTER, defaultPath: "lưu trữ_pdfa.pdf" });

    const facts = pdfFacts(output);
    expect([facts.pdfaPart, facts.pdfaConformance]).toEqual(["3", "U"]);
    expect(facts.pages!.map((page) => page.text)).toEqual(["Hồ sơ một", "Hồ sơ hai"]);
    expect((await history(app))[0]).toMatchObject({
      tool: "pdfa",
      toolLabel: "PDF to PDF/A",
      inputFiles: [input],
      outputPath: output,
      status: "success",
    });

    // Start New keeps the level; a file that is no PDF is refused.
    await app.clickText("Start New");
    const broken = join(dir, "hỏng.pdf");
    writeFileSync(broken, "not a PDF at all");
    await choosePdf(app, broken);
    expect(await app.driver.findElement(By.css("select")).getAttribute("value")).toBe("6");
    const records = (await history(app)).length;
    app.answerDialogs(join(dir, "never.pdf"));
    await clickButton(app, "Convert to PDF/A");
    await app.waitForText("Không thể mở file:");
    expect(await history(app)).toHaveLength(records);
    expect(readdirSync(dir).sort()).toEqual(["hỏng.pdf", "lưu trữ 3u.pdf", "lưu trữ.pdf"]);
  });
});

describe("compare", () => {
  const dir = scratchDir();
  const original = join(dir, "bản gốc.pdf");
  const modified = join(dir, "bản sửa.pdf");
  makePdf(original, ["Giữ nguyên\nmột dòng", "Dòng cũ\nchung", "Trang ba"]);
  makePdf(modified, ["Giữ nguyên\nmột dòng", "Dòng mới\nchung", "Trang ba\nDòng thêm", "Trang bốn"]);

  async function chooseBoth(a: string, b: string) {
    app.answerDialogs(a, b);
    await app.clickText("File A (Original)");
    await app.clickText("File B (Modified)");
  }

  it("lists the removed and added lines of each changed page", async () => {
    const records = await history(app);
    const dialogs = app.dialogLog().length;
    await openTool(app, "Compare PDF");
    await chooseBoth(original, modified);
    expect(app.dialogLog().slice(-2)).toEqual([
      { kind: "open", filters: PDF_FILTER, defaultPath: null, multiple: false, message: null },
      { kind: "open", filters: PDF_FILTER, defaultPath: null, multiple: false, message: null },
    ]);
    await clickButton(app, "Compare");
    await app.waitForText("Tìm thấy 4 thay đổi trên 3 trang!", 60_000);
    const shown = await app.visibleText();
    expect(shown).toMatch(/File A: 3 pages\s+File B: 4 pages\s+4 changes/);

    // One card per changed page: removed lines first, then added ones.
    const cards = await app.driver.findElements(By.css("section"));
    const cardLines = (await app.driver.executeScript(
      `return [...document.querySelectorAll("section")].map((card) =>
         [card.querySelector("h2"), ...card.querySelectorAll("h2 + div > div")].map((part) => part.innerText.trim()))`,
    )) as string[][];
    expect(cardLines).toEqual([
      ["Page 2", "Dòng cũ", "Dòng mới"],
      ["Page 3", "Dòng thêm"],
      ["Page 4", "Trang bốn"],
    ]);
    const rowKinds = await Promise.all(
      (await cards[0].findElements(By.css("[aria-label]"))).map((icon) => icon.getAttribute("aria-label")),
    );
    expect(rowKinds).toEqual(["removed", "added"]);

    // Nothing written, nothing remembered.
    expect(await history(app)).toEqual(records);
    expect(readdirSync(dir).sort()).toEqual(["bản gốc.pdf", "bản sửa.pdf"]);
    expect(app.dialogLog().slice(dialogs).filter((call) => call.kind === "save")).toEqual([]);
    expect(shown).not.toContain("Show in Finder");
  });

  it("reports identical files, and starts over on Compare Another", async () => {
    await app.clickText("Compare Another");
    await app.waitForText("File A (Original)");
    await chooseBoth(original, original);
    await clickButton(app, "Compare");
    await app.waitForText("Hai file PDF giống nhau hoàn toàn!", 60_000);
    expect(await app.visibleText()).toContain("0 changes");
    expect(await app.driver.findElements(By.css("section"))).toHaveLength(0);
  });

  it("shows the refusal for a missing file and keeps both choices", async () => {
    const records = await history(app);
    await app.clickText("Compare Another");
    const gone = join(dir, "đã xoá.pdf");
    makePdf(gone, ["x"]);
    await chooseBoth(original, gone);
    rmSync(gone);
    await clickButton(app, "Compare");
    await app.waitForText(`File B không tồn tại: ${gone}`);
    await app.waitForText("đã xoá.pdf");
    expect(await history(app)).toEqual(records);
  });
});
