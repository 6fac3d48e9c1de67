// The PDF preview's limits and the page cards of an unreadable file.

import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { By } from "selenium-webdriver";
import { startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { chooseFiles, goHome, openTool, previewShown } from "./harness/forms";
import { errorBoxText, successMessage, waitForError } from "./harness/outcome";

const MIB = 1024 * 1024;
let app: App;
let folder: string;

beforeAll(async () => {
  folder = scratchDir();
  app = await startApp();
}, 120_000);
afterAll(async () => app?.quit());

async function previewFrames() {
  return app.driver.findElements(By.css("iframe[title='PDF Preview']"));
}

/**
 * A real PDF grown to `size` bytes: a comment line of padding, then the
 * trailer's cross-reference pointer again, so the viewer still opens it at
 * once.
 */
function paddedPdf(path: string, size: number) {
  makePdf(path, ["Padded"]);
  const pdf = readFileSync(path);
  const offset = /startxref\s+(\d+)/.exec(pdf.toString("latin1"))![1];
  const tail = Buffer.from(`\nstartxref\n${offset}\n%%EOF\n`, "latin1");
  const padding = Buffer.alloc(size - pdf.length - tail.length - 2, 0x20);
  writeFileSync(path, Buffer.concat([pdf, Buffer.from("\n%"), padding, tail]));
}

it("shows a file of exactly 10 MiB and refuses one byte more", async () => {
  const small = join(folder, "small.pdf");
  makePdf(small, ["Page"]);
  const exact = join(folder, "exact.pdf");
  paddedPdf(exact, 10 * MIB);
  const over = join(folder, "over.pdf");
  paddedPdf(over, 10 * MIB + 1);
  expect([statSync(exact).size, statSync(over).size]).toEqual([10 * MIB, 10 * MIB + 1]);

  await openTool(app, "Compress PDF");
  await chooseFiles(app, small);
  await previewShown(app);
  await chooseFiles(app, exact);
  await previewShown(app);
  await chooseFiles(app, over);
  // The web view may still be busy opening the 10 MiB document in its viewer.
  await app.waitForText("File too large for preview (max 10MB)", 60_000);
  expect(await previewFrames()).toHaveLength(0);
  await chooseFiles(app, join(folder, "missing.pdf"));
  await app.waitForText("Preview not available");
}, 120_000);

it("an unreadable file gives no cards, only the error", async () => {
  const text = join(folder, "notes.pdf");
  writeFileSync(text, "just some text\n");
  await goHome(app);
  await openTool(app, "Remove Pages");
  await chooseFiles(app, text);
  expect(await waitForError(app)).toBe("Cannot read PDF file.");
  expect(await app.driver.findElements(By.css(".thumb-card"))).toHaveLength(0);
  // Another file clears the error and shows its cards.
  const good = join(folder, "good.pdf");
  makePdf(good, ["One", "Two"]);
  await chooseFiles(app, good);
  await app.waitForText("good.pdf — 2 pages");
  expect(await errorBoxText(app)).toBeNull();
}, 60_000);

it("a long document: the count at once, only the cards in view in the page, the button within reach", async () => {
  const long = join(folder, "long.pdf");
  makePdf(
    long,
    Array.from({ length: 300 }, (_, index) => `Page text ${index + 1}`),
  );
  await goHome(app);
  await openTool(app, "Extract Pages");
  await chooseFiles(app, long);
  await app.waitForText("long.pdf — 300 pages");
  await app.findImage("img.thumb-img[alt='Page 1']");
  const inPage = await app.driver.findElements(By.css(".thumb-card"));
  expect(inPage.length).toBeLessThan(100);

  // The grid scrolls in its own box: its last card comes into view there,
  // with its image, and the action button stays right below the grid.
  await app.driver.executeScript(
    "const box = document.querySelector('.thumb-grid').parentElement.parentElement; box.scrollTop = box.scrollHeight;",
  );
  const last = await app.findImage("img.thumb-img[alt='Page 300']");
  await last.click();
  const grid = (await app.driver.executeScript(
    "return document.querySelector('.thumb-grid').parentElement.parentElement.getBoundingClientRect().bottom",
  )) as number;
  const action = await app.driver.findElement(By.xpath("//button[normalize-space(.)='Extract 1 page']"));
  const top = (await app.driver.executeScript("return arguments[0].getBoundingClientRect().top", action)) as number;
  expect(top - grid).toBeLessThan(100);

  const output = join(folder, "last.pdf");
  app.answerDialogs(output);
  await action.click();
  await successMessage(app);
  expect(readPdf(output).pageTexts).toEqual(["Page text 300"]);
}, 120_000);

/** A one-page PDF whose page takes MuPDF many seconds to draw: a form of 20,000 squares drawn 1,000 times (about half a minute). */
function slowToDraw(path: string) {
  const script = `
import sys, pikepdf
pdf = pikepdf.new()
squares = b" ".join(b"%d %d 2 2 re f" % (i % 600, (i // 600) * 3) for i in range(20000))
form = pikepdf.Stream(pdf, squares)
form.Type = pikepdf.Name.XObject
form.Subtype = pikepdf.Name.Form
form.BBox = [0, 0, 612, 792]
page = pdf.add_blank_page(page_size=(612, 792))
page.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(F=pdf.make_indirect(form)))
page.Contents = pdf.make_stream(b" ".join([b"q /F Do Q"] * 1000))
pdf.save(sys.argv[1])
`;
  execFileSync("/usr/bin/python3", ["-c", script, path], { env: { ...process.env, PYTHONSAFEPATH: "1" } });
}

/** Process ids of the helpers whose command line names `path`. */
// The running page helpers: they get their pages (and file names) on a pipe,
// so they are known by the script they run.
function pageHelpers(): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        return readFileSync(`/proc/${entry}/cmdline`, "utf8").includes("_answers = os.fdopen");
      } catch {
        return false;
      }
    })
    .map(Number);
}

// Whether the process has the file open: a page helper keeps open the
// document it draws, however little of the processor it is given.
function hasOpen(pid: number, file: string): boolean {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`) === file;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

it("a file chosen while another's page images are made wins, and the earlier helper ends", async () => {
  const slow = join(folder, "slow.pdf");
  slowToDraw(slow);
  const quick = join(folder, "quick.pdf");
  makePdf(quick, ["First", "Second"]);
  await goHome(app);
  await openTool(app, "Organize PDF");
  await chooseFiles(app, slow);
  await app.waitForText("slow.pdf — 1 pages");
  // Helpers of earlier tests may wait for work; the one drawing the slow page has it open.
  let drawing: number[] = [];
  await app.driver.wait(async () => {
    drawing = pageHelpers().filter((pid) => hasOpen(pid, realpathSync(slow)));
    return drawing.length > 0;
  }, 10_000);

  await chooseFiles(app, quick);
  await app.waitForText("quick.pdf — 2 pages");
  await app.findImage("img.thumb-img[alt='Page 2']");
  await app.driver.wait(async () => drawing.every((pid) => !pageHelpers().includes(pid)), 10_000);
  expect(await app.visibleText()).not.toContain("slow.pdf");
}, 120_000);
