// The redact screen in the real window: several terms collected (trimmed,
// duplicates refused), one run, the counts summed, and every term gone from
// the written file's text and content streams, with nothing else left beside
// it.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { makePdf, pdfContents, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, clickButton, openTool } from "./harness/forms";

const TERMS = ["secret", "RED-7", "0123 456"];

describe("redact screen", () => {
  let app: App;

  beforeAll(async () => {
    app = await startApp({ fileManager: true });
    await openTool(app, "Redact PDF");
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("redacts every listed term in one run", async () => {
    const dir = scratchDir();
    const input = join(dir, "hồ sơ.pdf");
    makePdf(input, ["Số tài khoản 0123 456\nsecret plan", "another secret\nCode RED-7 ends", "nothing here"]);
    const before = pdfContents(input).join("\n");
    for (const term of TERMS) expect(before, "the fixture shows the term in its content").toContain(term);

    await chooseFiles(app, input);
    await app.find('iframe[title="PDF Preview"]');
    const field = await app.find('input[placeholder="Enter text to redact..."]');
    await field.sendKeys("  secret ", Key.ENTER); // trimmed
    await field.sendKeys("secret");
    await clickButton(app, "Add"); // already listed: refused, the text stays
    expect(await field.getAttribute("value")).toBe("secret");
    await field.clear();
    await field.sendKeys("RED-7");
    await clickButton(app, "Add");
    await field.sendKeys("gone soon", Key.ENTER);
    await field.sendKeys("0123 456", Key.ENTER);
    await clickButton(app, "Remove gone soon");
    for (const term of TERMS) await app.find(`button[aria-label="Remove ${term}"]`);
    expect(await app.driver.findElements({ css: 'button[aria-label^="Remove "]' })).toHaveLength(3);

    const output = join(dir, "kết quả.pdf");
    app.answerDialogs(output);
    await clickButton(app, "Redact");
    // secret twice, RED-7 and 0123 456 once each, on a 3-page file.
    await app.waitForText("Đã bôi đen 4 vị trí trên 3 trang!");
    await app.waitForText("4 occurrences on 3 pages");

    const { pageCount, pageTexts } = readPdf(output);
    expect(pageCount).toBe(3);
    expect(pageTexts[0]).toContain("Số tài khoản");
    expect(pageTexts[1]).toContain("ends");
    const contents = pdfContents(output);
    for (const term of TERMS) {
      for (const text of pageTexts) expect(text).not.toContain(term);
      for (const content of contents) expect(content).not.toContain(term);
    }
    expect(readdirSync(dir).sort()).toEqual(["hồ sơ.pdf", "kết quả.pdf"]);

    expect(app.dialogLog().filter((call) => call.kind === "save").at(-1)).toMatchObject({
      filters: [{ name: "PDF", extensions: ["pdf"] }],
      defaultPath: "hồ sơ_redacted.pdf",
    });
    const [record] = JSON.parse((await app.localStorage()).zarvo_history);
    expect(record).toMatchObject({ tool: "redact", toolLabel: "Redact PDF", inputFiles: [input], outputPath: output, status: "success" });
    await app.clickText("Show in Finder");
    await expect.poll(() => app.shownItems()).toEqual([pathToFileURL(output).href]);
  });

  it("shows a failed run's message and keeps the terms", async () => {
    await app.clickText("Start New");
    const dir = scratchDir();
    const input = join(dir, "gone.pdf");
    makePdf(input, ["secret"]);
    await chooseFiles(app, input);
    const field = await app.find('input[placeholder="Enter text to redact..."]');
    await field.sendKeys("secret", Key.ENTER);
    // The output's folder does not exist: the command fails and says why.
    app.answerDialogs(join(dir, "missing", "out.pdf"));
    await clickButton(app, "Redact");
    await app.waitForText("Lỗi redact");
    await app.find('button[aria-label="Remove secret"]');
    expect(JSON.parse((await app.localStorage()).zarvo_history)).toHaveLength(1);
  });
});
