// Files for the end-to-end tests.
//
//   scratchDir()                a fresh temp folder, removed after the test
//                               file
//   makePdf(path, texts, size?) writes a PDF with one page per text (lines
//                               split at "\n"; Vietnamese letters work), A4
//                               or {width, height} in points
//   readPdf(path)               {pageCount, pageTexts, rotations}: each
//                               page's text as read back from the file
//                               (trimmed) and its rotation in degrees
//   runHelperScript(script, args, input?)  runs a Python script of the
//                               harness, returns what it printed
//
// Both PDF helpers run Debian's /usr/bin/python3 with reportlab and PyMuPDF;
// a missing module fails the test.

import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";

import { onCleanup } from "./cleanup";

const PYTHON = "/usr/bin/python3";
const PDF_TOOL = fileURLToPath(new URL("./pdf_tool.py", import.meta.url));

export function scratchDir(): string {
  const dir = mkdtempSync(join(tmpdir(), "zarvo-e2e-files-"));
  onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/** Runs one of the harness's Python scripts and returns what it printed. */
export function runHelperScript(script: string, args: string[], input?: string): string {
  const run = spawnSync(PYTHON, [script, ...args], {
    input,
    encoding: "utf8",
    // No module of the working folder shadows the real ones; UTF-8 output.
    env: { ...process.env, PYTHONSAFEPATH: "1", PYTHONIOENCODING: "utf-8" },
  });
  if (run.error) throw new Error(`cannot run ${PYTHON}: ${run.error.message}`);
  if (run.status !== 0) throw new Error(`${basename(script)} ${args.join(" ")} failed:\n${run.stderr}`);
  return run.stdout;
}

function runPdfTool(args: string[], input?: string): string {
  return runHelperScript(PDF_TOOL, args, input);
}

export function makePdf(path: string, pageTexts: string[], size?: { width: number; height: number }): void {
  if (pageTexts.length === 0) throw new Error("a PDF needs at least one page");
  const sizeArgs = size ? [String(size.width), String(size.height)] : [];
  runPdfTool(["make", path, ...sizeArgs], JSON.stringify(pageTexts));
}

export function readPdf(path: string): { pageCount: number; pageTexts: string[]; rotations: number[] } {
  return JSON.parse(runPdfTool(["read", path]));
}
