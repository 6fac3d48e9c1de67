// HTML to PDF in the real window with the real browser: HTML text and a
// page served from 127.0.0.1, printed into the Downloads folder of a fresh
// home folder that has none yet, the second beside the first without
// replacing it; an address pasted with blanks around it.
import { existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { readPdf } from "./harness/files";
import { clickButton, isButtonEnabled, openTool, typeInto, valueOf } from "./harness/forms";
import { history, wasShown } from "./harness/outcome";

// Chromium takes its time on a busy machine.
const PRINT_MS = 120_000;

let app: App;
let server: Server;
let pageUrl: string;

beforeAll(async () => {
  server = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<html><body><h1>Trang phục vụ</h1><p>Served from ${request.url}</p></body></html>`);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  pageUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/bao-cao`;
  app = await startApp({ fileManager: true });
});
afterAll(async () => {
  await app?.quit();
  await new Promise((resolve) => server?.close(resolve));
});

describe("HTML to PDF", () => {
  it("prints HTML text, then a served page, into a Downloads folder it makes", async () => {
    const downloads = join(app.folders.home, "Downloads");
    const output = join(downloads, "html_output.pdf");
    const second = join(downloads, "html_output (2).pdf");
    expect(existsSync(downloads)).toBe(false);

    await openTool(app, "HTML to PDF");
    expect(await isButtonEnabled(app, "Convert to PDF")).toBe(false);
    await clickButton(app, "HTML Code");
    const html = "<html><body><h1>Xin chào từ Zarvo</h1><p>Dòng thứ hai</p></body></html>";
    await typeInto(app, "HTML code", html);
    await clickButton(app, "Convert to PDF");
    await app.waitForText("Đã chuyển HTML thành PDF thành công!", PRINT_MS);
    const printed = readPdf(output);
    expect(printed.pageCount).toBe(1);
    expect(printed.pageTexts[0]).toContain("Xin chào từ Zarvo");
    expect(printed.pageTexts[0]).toContain("Dòng thứ hai");
    expect((await history(app))[0]).toMatchObject({
      tool: "html-to-pdf",
      toolLabel: "HTML to PDF",
      inputFiles: [html],
      outputPath: output,
      status: "success",
    });
    // No dialog is involved: the output place is fixed.
    expect(app.dialogLog()).toEqual([]);

    await app.clickText("Start New");
    await clickButton(app, "URL");
    // Pasted with blanks around it, as addresses often are: still the address.
    await typeInto(app, "URL", `  ${pageUrl} `);
    // Each mode keeps its own text.
    await clickButton(app, "HTML Code");
    expect(await valueOf(app, "HTML code")).toBe("");
    await clickButton(app, "URL");
    expect((await valueOf(app, "URL")).trim()).toBe(pageUrl);
    await clickButton(app, "Convert to PDF");
    await app.waitForText("Đã chuyển URL thành PDF thành công!", PRINT_MS);
    // The first PDF stays; the second takes the next free name.
    expect(readPdf(output).pageTexts[0]).toContain("Xin chào từ Zarvo");
    const served = readPdf(second).pageTexts.join("\n");
    expect(served).toContain("Trang phục vụ");
    expect(served).toContain("Served from /bao-cao");
    const records = await history(app);
    expect(records.slice(0, 2).map((record) => [record.inputFiles, record.outputPath])).toEqual([
      [[pageUrl], second],
      [[html], output],
    ]);

    await app.clickText("Show in Finder");
    await app.driver.wait(async () => app.shownItems().length > 0, 10_000);
    expect(app.shownItems()).toHaveLength(1);
    expect(wasShown(app, second)).toBe(true);
  });

  it("keeps a source of blanks from running and shows the command's refusal", async () => {
    await openTool(app, "HTML to PDF");
    await typeInto(app, "URL", "   ");
    expect(await isButtonEnabled(app, "Convert to PDF")).toBe(false);
    await typeInto(app, "URL", "example.com/trang");
    const before = (await history(app)).length;
    await clickButton(app, "Convert to PDF");
    await app.waitForText("URL phải bắt đầu bằng http:// hoặc https://.");
    expect(await valueOf(app, "URL")).toBe("example.com/trang");
    expect(await history(app)).toHaveLength(before);
  });
});
