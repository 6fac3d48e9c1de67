// Files for the end-to-end tests.
//
//   scratchDir()                a fresh temp folder, removed after the test
//                               file
//   makePdf(path, pages, size?) writes a PDF with one page per entry: a text
//                               (lines split at "\n", on A4 or on pages of
//                               size {width, height} in points) or a
//                               PlacedPage (its size, texts at given places);
//                               Vietnamese letters work
//   A4                          the default page size of makePdf, in points
//   runHelperScript(script, args, input?)  runs a Python script of the
//                               harness, returns what it printed
//   readPdf(path)               {pageCount, pageTexts, rotations}: each
//                               page's text as read back from the file
//                               (trimmed) and its rotation in degrees
//   reshapePdf(path, changes)   sets pages' /Rotate and /CropBox in place
//   pdfBoxes(path)              each page's own MediaBox and CropBox (null
//                               when it has none)
//   pdfSpans(path)              each page's text spans with font, size,
//                               colour, bbox and baseline origin (points from
//                               the top-left of the visible page)
//   pdfContents(path)           each page's content streams, decoded
//   renderPage(path, page, width, clip?)
//                               page (from 1) as a viewer shows it, `width`
//                               pixels wide, or only the part `clip`
//                               ([x, y, w, h], fractions from the top-left):
//                               {width, height, rgb(x, y)}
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
    maxBuffer: 256 * 1024 * 1024, // rendered pages come back as pixels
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

/** The page size makePdf uses when it is given none: A4 in points, as reportlab writes it. */
export const A4 = { width: 595.2756, height: 841.8898 };

/** A page of a given size (points) with texts whose baselines start at [x, y] points from its top-left. */
export interface PlacedPage {
  size: [number, number];
  texts: [string, number, number][];
  /** The page covered with columns x rows tiles, each of its own colour, under the texts. */
  tiles?: [number, number];
}

export function makePdf(path: string, pages: (string | PlacedPage)[], size?: { width: number; height: number }): void {
  if (pages.length === 0) throw new Error("a PDF needs at least one page");
  const sizeArgs = size ? [String(size.width), String(size.height)] : [];
  runPdfTool(["make", path, ...sizeArgs], JSON.stringify(pages));
}

/** Turns pages (/Rotate) and narrows what a viewer shows of them (/CropBox, in points), in place. */
export interface PageReshape {
  page: number;
  rotate?: number;
  cropBox?: [number, number, number, number];
}

export function reshapePdf(path: string, changes: PageReshape[]): void {
  runPdfTool(["reshape", path], JSON.stringify(changes));
}

export function readPdf(path: string): { pageCount: number; pageTexts: string[]; rotations: number[] } {
  return JSON.parse(runPdfTool(["read", path]));
}

export interface PageBoxes {
  mediaBox: number[] | null;
  cropBox: number[] | null;
}

export function pdfBoxes(path: string): PageBoxes[] {
  return JSON.parse(runPdfTool(["boxes", path]));
}

export interface TextSpan {
  text: string;
  font: string;
  size: number;
  /** "#rrggbb" */
  color: string;
  bbox: [number, number, number, number];
  origin: [number, number];
}

export function pdfSpans(path: string): TextSpan[][] {
  return JSON.parse(runPdfTool(["spans", path]));
}

export function pdfContents(path: string): string[] {
  return JSON.parse(runPdfTool(["contents", path]));
}

export interface RenderedPage {
  width: number;
  height: number;
  rgb(x: number, y: number): [number, number, number];
}

export function renderPage(path: string, page: number, width: number, clip?: number[]): RenderedPage {
  const args = ["render", path, String(page), String(width), ...(clip ? [JSON.stringify(clip)] : [])];
  const rendered = JSON.parse(runPdfTool(args)) as { width: number; height: number; rgb: string };
  const bytes = Buffer.from(rendered.rgb, "base64");
  return {
    width: rendered.width,
    height: rendered.height,
    rgb: (x, y) => {
      const at = (Math.round(y) * rendered.width + Math.round(x)) * 3;
      return [bytes[at], bytes[at + 1], bytes[at + 2]];
    },
  };
}
