// The harness and the program's automation mode, against whatever the page
// shows: the bridge, scripted dialogs, the opener, the file manager, storage
// across a restart, screenshots and the PDF fixtures.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";

describe("the program in automation mode", () => {
  let app: App;
  beforeAll(async () => {
    app = await startApp({ keyring: true, fileManager: true });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("shows its page and answers commands from the page", async () => {
    await app.waitForText("Zarvo");
    expect(await app.driver.getCurrentUrl()).toBe("zarvo://app/index.html");
    expect(await app.invoke("get_home_dir")).toBe(app.folders.home);
  });

  it("clicks the visible element that holds a text", async () => {
    // Outside the front end's root, so its rendering leaves them alone: a
    // hidden decoy, and the text inside a button's span.
    await app.driver.executeScript(`
      const layer = document.createElement("div");
      layer.id = "e2e-layer";
      layer.style.cssText = "position: fixed; inset: 0; z-index: 99999; background: white";
      layer.innerHTML = '<button id="decoy" style="display: none">Gộp tệp PDF</button>' +
                        '<button id="real"><span>Gộp tệp PDF</span></button>';
      layer.querySelector("#decoy").onclick = () => (document.body.dataset.clicked = "decoy");
      layer.querySelector("#real").onclick = () => (document.body.dataset.clicked = "real");
      document.body.append(layer);`);
    await app.clickText("Gộp tệp PDF");
    expect(await app.driver.executeScript("return document.body.dataset.clicked")).toBe("real");
    await expect(app.clickText("Không có chữ này", 500)).rejects.toThrow('no visible element with the text "Không có chữ này"');
    await app.driver.executeScript("document.getElementById('e2e-layer').remove()");
  });

  it("rejects with the command's message", async () => {
    await expect(app.invoke("nope")).rejects.toThrow(/^Command nope not found$/);
    await expect(app.invoke("plugin:window|set_title", { title: "x" })).rejects.toThrow(
      "Command plugin:window|set_title not allowed by ACL",
    );
  });

  it("answers dialogs from the answers file and logs each call", async () => {
    const pdf = [{ name: "PDF", extensions: ["pdf"] }];
    app.answerDialogs("/tmp/out/báo cáo.pdf", ["/tmp/a.pdf", "/tmp/b.pdf"]);
    expect(await app.invoke("plugin:dialog|save", { filters: pdf, defaultPath: "báo cáo.pdf" })).toBe(
      "/tmp/out/báo cáo.pdf",
    );
    expect(await app.invoke("plugin:dialog|open", { filters: pdf, multiple: true })).toEqual(["/tmp/a.pdf", "/tmp/b.pdf"]);
    expect(await app.invoke("plugin:dialog|confirm", { message: "Xoá?" })).toBe(false); // none left: cancel
    app.setDialogAnswers([true]);
    expect(await app.invoke("plugin:dialog|confirm", { message: "Xoá?" })).toBe(true);

    expect(app.dialogLog().slice(-4)).toEqual([
      { kind: "save", filters: pdf, defaultPath: "báo cáo.pdf", multiple: null, message: null },
      { kind: "open", filters: pdf, defaultPath: null, multiple: true, message: null },
      { kind: "confirm", filters: null, defaultPath: null, multiple: null, message: "Xoá?" },
      { kind: "confirm", filters: null, defaultPath: null, multiple: null, message: "Xoá?" },
    ]);
  });

  it("logs URLs instead of opening them, after the scope check", async () => {
    expect(await app.invoke("plugin:opener|open_url", { url: "https://zarvo.invalid/help?x=1" })).toBeNull();
    await expect(app.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" })).rejects.toThrow(
      "Not allowed to open url file:///etc/passwd",
    );
    const opened = app.dialogLog().filter((call) => call.kind === "open_url");
    expect(opened).toEqual([{ kind: "open_url", url: "https://zarvo.invalid/help?x=1" }]);
  });

  it("runs a real command on a fixture PDF and shows a file in the file manager", async () => {
    const dir = scratchDir();
    const input = join(dir, "tệp vào.pdf");
    makePdf(input, ["Trang một", "Page two\nsecond line"]);
    expect(readPdf(input)).toEqual({
      pageCount: 2,
      pageTexts: ["Trang một", "Page two\nsecond line"],
      rotations: [0, 0],
    });
    expect(await app.invoke("get_page_count", { filePath: input })).toBe(2);

    const output = join(dir, "out.pdf");
    await app.invoke("extract_pages", { filePath: input, pagesToExtract: [2], outputPath: output });
    expect(readPdf(output)).toEqual({ pageCount: 1, pageTexts: ["Page two\nsecond line"], rotations: [0] });

    await app.invoke("show_in_finder", { path: output });
    expect(app.shownItems()).toEqual([`file://${output}`]);
  });

  it("takes a PNG of the window's page", async () => {
    const file = join(scratchDir(), "page.png");
    await app.screenshot(file);
    const png = readFileSync(file);
    expect(png.subarray(1, 4).toString()).toBe("PNG");
    // IHDR: the page's size in the 1280 x 800 window.
    expect(png.readUInt32BE(16)).toBe(1280);
    expect(png.readUInt32BE(20)).toBeGreaterThan(700);
  });

  it("keeps local storage across a restart on the same folders", async () => {
    await app.driver.executeScript("localStorage.setItem('zarvo_e2e', 'giữ lại')");
    const folders = app.folders;
    app = await app.restart();
    expect(app.folders).toBe(folders);
    expect(await app.localStorage()).toMatchObject({ zarvo_e2e: "giữ lại" });
    expect(await app.invoke("get_home_dir")).toBe(folders.home);
  });
});
