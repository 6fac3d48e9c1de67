// What the page tools share, screen by screen: the name suggested in the
// save dialog, a cancelled save (no command, no history, the button idle
// again), and a refused command (its text in the error box, the inputs
// kept, nothing written, no history).

import { readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startApp, type App } from "./harness/app";
import { makePdf, scratchDir } from "./harness/files";
import { button, chooseFiles, clickButton, goHome, isSelected, openTool } from "./harness/forms";
import { errorBoxText, history, lastSaveName, waitForError } from "./harness/outcome";
import { card, cardPages } from "./harness/page_cards";

interface Screen {
  title: string;
  /** Files the screen takes; the first is deleted to make the command fail. */
  inputs: string[];
  /** What the user does between choosing the file and running. */
  prepare?: (app: App) => Promise<void>;
  run: string;
  /** The save dialog's suggested name; none for split, which has no save dialog. */
  suggested?: string;
  /** Checks that the inputs survived a refusal. */
  kept: (app: App) => Promise<void>;
}

let folder: string;
let app: App;

const doc = () => join(folder, "Report.PDF");
const second = () => join(folder, "second.pdf");

async function showsFile(app: App, name: string) {
  expect(await app.visibleText()).toContain(name);
}

async function markPage(app: App, page: number) {
  await (await card(app, page)).click();
}

const SCREENS: Screen[] = [
  {
    title: "Merge PDF",
    inputs: ["Report.PDF", "second.pdf"],
    run: "Merge 2 files",
    suggested: "merged.pdf",
    kept: async (app) => {
      await showsFile(app, "Report.PDF");
      await showsFile(app, "second.pdf");
    },
  },
  {
    title: "Split PDF",
    inputs: ["Report.PDF"],
    prepare: async (app) => void (await cardPages(app, 3)),
    run: "Split all pages",
    kept: async (app) => expect(await cardPages(app, 3)).toEqual([1, 2, 3]),
  },
  {
    title: "Compress PDF",
    inputs: ["Report.PDF"],
    run: "Compress PDF",
    suggested: "Report.PDF", // no lower-case ".pdf": suggested unchanged
    kept: async (app) => showsFile(app, "Report.PDF"),
  },
  {
    title: "Remove Pages",
    inputs: ["Report.PDF"],
    prepare: (app) => markPage(app, 2),
    run: "Remove 1 page",
    suggested: "Report_removed.pdf",
    kept: async (app) => expect(await isSelected(await card(app, 2))).toBe(true),
  },
  {
    title: "Extract Pages",
    inputs: ["Report.PDF"],
    prepare: async (app) => {
      await markPage(app, 3);
      await markPage(app, 1);
    },
    run: "Extract 2 pages",
    suggested: "Report_extracted.pdf",
    kept: async (app) => expect(await isSelected(await card(app, 3))).toBe(true),
  },
  {
    title: "Organize PDF",
    inputs: ["Report.PDF"],
    prepare: async (app) => void (await cardPages(app, 3)),
    run: "Save new order",
    suggested: "Report_reordered.pdf",
    kept: async (app) => expect(await cardPages(app, 3)).toEqual([1, 2, 3]),
  },
  {
    title: "Organize PDF",
    inputs: ["Report.PDF"],
    prepare: async (app) => {
      await cardPages(app, 3);
      await clickButton(app, "Rotate");
      await markPage(app, 2);
    },
    run: "Rotate 1 pages 90°",
    suggested: "Report_rotated.pdf",
    kept: async (app) => expect(await isSelected(await card(app, 2))).toBe(true),
  },
  {
    title: "Repair PDF",
    inputs: ["Report.PDF"],
    run: "Repair PDF",
    suggested: "Report_repaired.pdf",
    kept: async (app) => showsFile(app, "Report.PDF"),
  },
];

beforeAll(async () => {
  app = await startApp();
}, 120_000);

afterAll(async () => {
  await app?.quit();
});

describe.each(SCREENS)("$title: $run", (screen) => {
  beforeAll(async () => {
    folder = scratchDir();
    makePdf(doc(), ["Alpha", "Bravo", "Charlie"]);
    makePdf(second(), ["Delta"]);
    await app.driver.executeScript("localStorage.clear()");
    await goHome(app);
    await openTool(app, screen.title);
    await chooseFiles(app, screen.inputs.length > 1 ? screen.inputs.map((name) => join(folder, name)) : doc());
    await screen.prepare?.(app);
  }, 60_000);

  it.runIf(screen.suggested !== undefined)("a cancelled save suggests the name, runs nothing and records nothing", async () => {
    const before = readdirSync(folder).sort();
    const saves = () => app.dialogLog().filter((call) => call.kind === "save").length;
    const earlier = saves();
    app.answerDialogs(null);
    await clickButton(app, screen.run);
    // The dialog was asked once; the button comes back idle, with no error.
    await app.driver.wait(async () => saves() === earlier + 1 && (await (await button(app, screen.run)).isEnabled()), 10_000);
    expect(lastSaveName(app)).toBe(screen.suggested);
    expect(await errorBoxText(app)).toBeNull();
    expect(await history(app)).toEqual([]);
    expect(readdirSync(folder).sort()).toEqual(before);
  }, 30_000);

  it("a refused command shows its text and keeps the inputs", async () => {
    rmSync(doc());
    const output = join(folder, "out.pdf");
    if (screen.suggested !== undefined) app.answerDialogs(output);
    await clickButton(app, screen.run);
    expect(await waitForError(app)).toBe(`File không tồn tại: ${doc()}`);
    await screen.kept(app);
    expect(await (await button(app, screen.run)).isEnabled()).toBe(true);
    // Nothing written beside the user's files, not even a temporary file.
    expect(readdirSync(folder)).toEqual(["second.pdf"]);
    expect(await history(app)).toEqual([]);
  }, 30_000);
});
