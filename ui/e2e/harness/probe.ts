// Image fixtures and facts about what the tools wrote, read by Debian's
// PIL, PyMuPDF and pikepdf (probe.py); a missing module fails the test.
//
//   makeImage(path, w, h, "rrggbb", {indexed})  a one-colour PNG or JPEG (by
//                                extension); indexed: a palette PNG
//   imageFacts(path)             {format: "PNG" | "JPEG", width, height}
//   pdfFacts(path, password?)    {opens: false} when the password does not
//                                open it; else {opens, encrypted,
//                                encryptionBits?, allowPrinting?,
//                                allowCopying?, pdfaPart, pdfaConformance,
//                                pages: [PageFacts]}
//   shownPage(shot, box, pdf, page, widths)  for each width, how far the
//                                page shown in the box (screenshot pixels; the
//                                part on the screenshot counts) is from the
//                                page drawn that many pixels wide and fitted
//                                to the box (mean difference per channel,
//                                0-255): the screen matches best the width its
//                                image was made at

import { fileURLToPath } from "node:url";

import { runHelperScript } from "./files";

const PROBE = fileURLToPath(new URL("./probe.py", import.meta.url));

export interface LineFacts {
  text: string;
  size: number;
  /** x0, y0, x1, y1 in points from the page's top-left corner. */
  bbox: [number, number, number, number];
  /** (cos, -sin) of the line's angle. */
  dir: [number, number];
}

export interface PageFacts {
  width: number;
  height: number;
  text: string;
  lines: LineFacts[];
  /** The colour at the page's centre, rendered at 72 dpi. */
  centreColour: [number, number, number];
  /** The darkest grey level in the middle of the page (0 black, 255 white). */
  middleDarkest: number;
  images: { width: number; height: number }[];
}

export interface PdfFacts {
  opens: boolean;
  encrypted?: boolean;
  encryptionBits?: number;
  allowPrinting?: boolean;
  allowCopying?: boolean;
  pdfaPart?: string | null;
  pdfaConformance?: string | null;
  pages?: PageFacts[];
}

function runProbe(args: string[], input = ""): unknown {
  return JSON.parse(runHelperScript(PROBE, args, input));
}

export function makeImage(path: string, width: number, height: number, colour: string, options: { indexed?: boolean } = {}) {
  runProbe(["image", path, String(width), String(height), colour, ...(options.indexed ? ["indexed"] : [])]);
}

export function imageFacts(path: string): { format: string; width: number; height: number } {
  return runProbe(["image-facts", path]) as { format: string; width: number; height: number };
}

/** The password travels on standard input, never on a command line. */
export function pdfFacts(path: string, password = ""): PdfFacts {
  return runProbe(["pdf-facts", path], password) as PdfFacts;
}

export function shownPage(
  shot: string,
  box: { left: number; top: number; width: number; height: number },
  pdf: string,
  page: number,
  widths: number[],
): number[] {
  const region = [box.left, box.top, box.width, box.height].map((value) => String(Math.round(value)));
  return runProbe(["shown-page", shot, ...region, pdf, String(page), ...widths.map(String)]) as number[];
}
