// The program installed with `cmake --install` into a fresh prefix, as a
// desktop application: its files, what the desktop tools say of its entry
// and metainfo, and the installed program at work far from the source and
// build trees, its window matching its entry.
import { execFileSync, spawnSync } from "node:child_process";
import { accessSync, constants, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { appBinary, startApp, type App } from "./harness/app";
import { makePdf, readPdf, scratchDir } from "./harness/files";
import { imageFacts } from "./harness/probe";

const APP_ID = "com.zarvo.app";

function filesUnder(root: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else found.push(relative(root, path));
    }
  };
  walk(root);
  return found.sort();
}

// The [Desktop Entry] group's keys.
function desktopEntry(path: string): Record<string, string> {
  const entry: Record<string, string> = {};
  let inGroup = false;
  for (const line of readFileSync(path, "utf8").split("\n")) {
    if (line.startsWith("[")) inGroup = line.trim() === "[Desktop Entry]";
    const match = /^([A-Za-z0-9-]+)=(.*)$/.exec(line);
    if (inGroup && match) entry[match[1]] = match[2];
  }
  return entry;
}

// A validator's verdict: its exit status and every line that is more than
// a hint.
function validate(program: string, args: string[]) {
  const run = spawnSync(program, args, { encoding: "utf8" });
  if (run.error) throw run.error; // a missing validator fails the test
  const output = `${run.stdout}${run.stderr}`;
  return { status: run.status, complaints: output.split("\n").filter((line) => /\b(error|warning)\b/i.test(line)), output };
}

describe("the installed program", () => {
  let prefix: string;
  let app: App | undefined;

  beforeAll(() => {
    // build/zarvo sits at the top of its build tree.
    prefix = join(scratchDir(), "prefix");
    execFileSync("cmake", ["--install", dirname(appBinary()), "--prefix", prefix], { stdio: "pipe" });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("installs the program, its menu entry, icons and metainfo in the usual places, and they validate", () => {
    expect(filesUnder(prefix)).toEqual([
      "bin/zarvo",
      `share/applications/${APP_ID}.desktop`,
      "share/doc/zarvo/changelog.Debian.gz",
      "share/doc/zarvo/copyright",
      `share/icons/hicolor/128x128/apps/${APP_ID}.png`,
      `share/icons/hicolor/256x256/apps/${APP_ID}.png`,
      `share/icons/hicolor/32x32/apps/${APP_ID}.png`,
      "share/lintian/overrides/zarvo",
      "share/man/man1/zarvo.1.gz",
      `share/metainfo/${APP_ID}.metainfo.xml`,
    ]);
    accessSync(join(prefix, "bin/zarvo"), constants.X_OK);
    // Each icon in the folder of its own size: the theme looks sizes up by folder.
    for (const size of [32, 128, 256]) {
      const icon = join(prefix, `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`);
      expect(imageFacts(icon)).toEqual({ format: "PNG", width: size, height: size });
    }

    const entryFile = join(prefix, "share/applications", `${APP_ID}.desktop`);
    const desktop = validate("desktop-file-validate", [entryFile]);
    expect(desktop.status, desktop.output).toBe(0);
    expect(desktop.complaints).toEqual([]);
    // The whole tree: the metainfo itself, its launchable entry and the icon.
    const appstream = validate("appstreamcli", ["validate-tree", "--no-net", "--pedantic", prefix]);
    expect(appstream.status, appstream.output).toBe(0);
    expect(appstream.complaints).toEqual([]);

    const entry = desktopEntry(entryFile);
    expect(entry).toMatchObject({
      Type: "Application",
      Name: "Zarvo",
      Exec: "zarvo", // the program takes no arguments, so no field codes
      Icon: APP_ID,
      Categories: "Office;", // one main category: menus list it once
      StartupWMClass: APP_ID,
    });
    expect(entry.GenericName).toBeTruthy();
    expect(entry.Comment).toBeTruthy();
    expect(entry.MimeType).toBeUndefined();
  });

  it("runs a tool from a folder far from the source tree, in a window a desktop matches to its entry", async () => {
    const far = scratchDir();
    const a = join(far, "a.pdf");
    const b = join(far, "b.pdf");
    makePdf(a, ["một"]);
    makePdf(b, ["hai", "ba"]);
    app = await startApp({ binary: join(prefix, "bin/zarvo"), cwd: far });
    await app.waitForText("Zarvo");

    const output = join(far, "merged.pdf");
    await app.invoke("merge_pdfs", { filePaths: [a, b], outputPath: output });
    expect(readPdf(output).pageTexts).toEqual(["một", "hai", "ba"]);

    // WM_CLASS, both halves: some desktops match StartupWMClass against the
    // instance name, others against the class.
    const wmClass = desktopEntry(join(prefix, "share/applications", `${APP_ID}.desktop`)).StartupWMClass;
    const onDisplay = { encoding: "utf8" as const, env: { ...process.env, DISPLAY: app.display } };
    const windows = execFileSync("/usr/bin/xdotool", ["search", "--onlyvisible", "--name", "^Zarvo$"], onDisplay)
      .trim()
      .split("\n");
    const classes = windows.map((id) => execFileSync("/usr/bin/xprop", ["-id", id, "WM_CLASS"], onDisplay).trim());
    expect(classes).toContain(`WM_CLASS(STRING) = "${wmClass}", "${wmClass}"`);
  });
});
