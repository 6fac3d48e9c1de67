// Files for the end-to-end tests.
//
//   scratchDir()                a fresh temp folder, removed after the test
//                               file
//   makePdf(path, texts)        writes a PDF with one A4 page per text (lines
//                               split at "\n"; Vietnamese letters work)
//   readPdf(path)               {pageCount, pageTexts}: each page's text as
//                               read back from the file (trimmed)
//
// Both PDF helpers run Debian's /usr/bin/python3 with reportlab and PyMuPDF;
// a missing module fails the test.

import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { onCleanup } from "./cleanup";

const PYTHON = "/usr/bin/python3";
const PDF_TOOL = fileURLToPath(new URL("./pdf_tool.py", import.meta.url));

export function scratchDir(): string {
  const dir = mkdtempSync(join(tmpdir(), "zarvo-e2e-files-"));
  onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function runPdfTool(args: string[], input?: string): string {
  const run = spawnSync(PYTHON, [PDF_TOOL, ...args], {
    input,
    encoding: "utf8",
    // No module of the working folder shadows the real ones; UTF-8 output.
    env: { ...process.env, PYTHONSAFEPATH: "1", PYTHONIOENCODING: "utf-8" },
  });
  if (run.error) throw new Error(`cannot run ${PYTHON}: ${run.error.message}`);
  if (run.status !== 0) throw new Error(`pdf_tool.py ${args.join(" ")} failed:\n${run.stderr}`);
  return run.stdout;
}

export function makePdf(path: string, pageTexts: string[]): void {
  if (pageTexts.length === 0) throw new Error("a PDF needs at least one page");
  runPdfTool(["make", path], JSON.stringify(pageTexts));
}

export function readPdf(path: string): { pageCount: number; pageTexts: string[] } {
  return JSON.parse(runPdfTool(["read", path]));
}
