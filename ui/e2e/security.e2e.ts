// Protect and unlock in the real window: the protected file needs its
// password and keeps the chosen permissions, the unlocked one opens without
// one, and no password is written anywhere: not to the history, the web
// view's storage on disk, the dialog log or the program's output.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { makePdf, scratchDir } from "./harness/files";
import { pdfFacts } from "./harness/probe";
import { choosePdf, clickButton, isButtonEnabled, openToolWithPdf, typeInto, valueOf } from "./harness/forms";
import { history } from "./harness/outcome";

const PDF_FILTER = [{ name: "PDF", extensions: ["pdf"] }];
const USER_PASSWORD = "mở-khoá Ngân 7319";
const OWNER_PASSWORD = "chủ sở hữu 4482";
const WRONG_PASSWORD = "sai mật khẩu 5510";

let app: App;
beforeAll(async () => {
  app = await startApp({ fileManager: true });
});
afterAll(async () => {
  await app?.quit();
});

// Sockets and folders of stopped helpers may vanish while this looks.
function filesBelow(folder: string): string[] {
  let names: string[];
  try {
    names = readdirSync(folder);
  } catch {
    return [];
  }
  return names.flatMap((name) => {
    const path = join(folder, name);
    const kind = statSync(path, { throwIfNoEntry: false });
    return kind?.isDirectory() ? filesBelow(path) : kind?.isFile() ? [path] : [];
  });
}

describe("protect and unlock", () => {
  const dir = scratchDir();
  const input = join(dir, "hợp đồng.pdf");
  const locked = join(dir, "hợp đồng_khoá.pdf");
  const opened = join(dir, "hợp đồng_mở.pdf");

  it("asks for at least one password before any dialog", async () => {
    makePdf(input, ["Điều khoản một", "Điều khoản hai"]);
    await openToolWithPdf(app, "Protect PDF", input);
    const dialogs = app.dialogLog().length;
    await clickButton(app, "Protect PDF");
    await app.waitForText("Please enter at least one password.");
    expect(app.dialogLog()).toHaveLength(dialogs);
    // The message stays while the user types.
    await typeInto(app, "User Password", "x");
    expect(await app.visibleText()).toContain("Please enter at least one password.");
  });

  it("writes a file that needs its password and keeps the chosen permissions", async () => {
    await typeInto(app, "User Password", USER_PASSWORD);
    await typeInto(app, "Owner Password", OWNER_PASSWORD);
    await app.clickText("Allow printing");
    await app.clickText("Allow copying");
    app.answerDialogs(locked);
    await clickButton(app, "Protect PDF");
    await app.waitForText("Đã khóa file PDF bằng mật khẩu!", 60_000);
    expect(app.dialogLog().at(-1)).toMatchObject({ kind: "save", filters: PDF_FILTER, defaultPath: "hợp đồng_protected.pdf" });

    expect(pdfFacts(locked)).toEqual({ opens: false });
    expect(pdfFacts(locked, WRONG_PASSWORD)).toEqual({ opens: false });
    const asUser = pdfFacts(locked, USER_PASSWORD);
    expect(asUser).toMatchObject({ opens: true, encrypted: true, encryptionBits: 256, allowPrinting: false, allowCopying: true });
    expect(asUser.pages!.map((page) => page.text)).toEqual(["Điều khoản một", "Điều khoản hai"]);
    expect(pdfFacts(locked, OWNER_PASSWORD).opens).toBe(true);
    expect((await history(app))[0]).toMatchObject({
      tool: "protect",
      toolLabel: "Protect PDF",
      inputFiles: [input],
      outputPath: locked,
      status: "success",
    });

    // Start New clears both passwords.
    await app.clickText("Start New");
    await choosePdf(app, input);
    expect(await valueOf(app, "User Password")).toBe("");
    expect(await valueOf(app, "Owner Password")).toBe("");
  });

  it("unlocks with the password and refuses a wrong one", async () => {
    await openToolWithPdf(app, "Unlock PDF", locked);
    expect(await isButtonEnabled(app, "Unlock PDF")).toBe(false);
    await typeInto(app, "PDF Password", WRONG_PASSWORD);
    app.answerDialogs(opened);
    await clickButton(app, "Unlock PDF");
    await app.waitForText("Mật khẩu không đúng.", 60_000);
    expect(app.dialogLog().at(-1)).toMatchObject({ kind: "save", filters: PDF_FILTER, defaultPath: "hợp đồng_khoá_unlocked.pdf" });

    // The password stays for a corrected try.
    await typeInto(app, "PDF Password", USER_PASSWORD);
    app.answerDialogs(opened);
    await clickButton(app, "Unlock PDF");
    await app.waitForText("Đã mở khóa file PDF thành công!", 60_000);
    const facts = pdfFacts(opened);
    expect(facts).toMatchObject({ opens: true, encrypted: false });
    expect(facts.pages!.map((page) => page.text)).toEqual(["Điều khoản một", "Điều khoản hai"]);
    expect((await history(app))[0]).toMatchObject({
      tool: "unlock",
      toolLabel: "Unlock PDF",
      inputFiles: [locked],
      outputPath: opened,
    });

    await app.clickText("Start New");
    await choosePdf(app, locked);
    expect(await valueOf(app, "PDF Password")).toBe("");
  });

  it("writes no password anywhere", async () => {
    const passwords = [USER_PASSWORD, OWNER_PASSWORD, WRONG_PASSWORD];
    const stored = JSON.stringify(await app.localStorage());
    const dialogLog = readFileSync(app.folders.dialogLog, "utf8");
    for (const password of passwords) {
      expect(stored).not.toContain(password);
      expect(dialogLog).not.toContain(password);
    }
    // The web view's files (local storage, caches) and the driver's and
    // program's output, in UTF-8 and UTF-16 as storage engines keep text.
    await app.quit();
    const holds = (bytes: Buffer, text: string) =>
      bytes.includes(Buffer.from(text, "utf8")) || bytes.includes(Buffer.from(text, "utf16le"));
    const written = filesBelow(app.folders.root)
      .filter((path) => !path.endsWith(".pdf"))
      .map((path) => ({ path, bytes: readFileSync(path) }));
    // The history (with the unlocked file's name) did reach these files,
    // so a password kept beside it would be found.
    expect(written.filter((file) => holds(file.bytes, "hợp đồng_mở.pdf")).length).toBeGreaterThan(0);
    for (const file of written)
      for (const password of passwords) expect(holds(file.bytes, password), file.path).toBe(false);
  });
});
