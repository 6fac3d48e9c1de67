import type { PageSize, SignatureOptions } from "../../services/pdfService";

// The signature's styles, colours and the options that reach the command.

/** A face as the page shows it: CSS families (first the one the file gets, or its metric twins) and weight. */
export interface SignatureFace {
  family: string;
  bold: boolean;
  /**
   * Every letter's advance in ems, for the typewriter faces: the window may
   * round a monospaced face's advances to whole pixels, so the preview is set
   * to the width the file gets.
   */
  advance?: number;
}

export interface SignatureStyle {
  /** Sent as font_style; the command picks the face in the file from it. */
  id: number;
  label: string;
  /** The standard PDF face the file gets for a name it can write. */
  standard: SignatureFace;
  /**
   * The embedded face the file gets for any other name (Vietnamese letters among them), then the one the
   * script takes when that face is not installed or lacks a letter of the name.
   */
  unicode: SignatureFace;
}

// Nimbus (URW's base 35) and the Windows and macOS families after it share
// the standard faces' letter widths, so the preview is as wide as the name
// the file gets.
const COURIER = `"Nimbus Mono PS", "Courier New", Courier, monospace`;
const HELVETICA = `"Nimbus Sans", Helvetica, Arial, sans-serif`;
const TIMES = `"Nimbus Roman", "Times New Roman", Times, serif`;

// FreeMono keeps the typewriter look for Vietnamese names: DejaVu Sans Mono
// has no glyphs for letters such as "ễ" and "ồ".
const UNICODE_MONO = `"FreeMono", "DejaVu Sans", sans-serif`;

// Every face is italic (or oblique).
export const SIGNATURE_STYLES: readonly SignatureStyle[] = [
  { id: 0, label: "Style 1", standard: { family: COURIER, bold: false, advance: 0.6 }, unicode: { family: UNICODE_MONO, bold: false, advance: 0.6 } },
  { id: 1, label: "Style 2", standard: { family: HELVETICA, bold: false }, unicode: { family: `"DejaVu Sans", "FreeSans", sans-serif`, bold: false } },
  { id: 2, label: "Style 3", standard: { family: TIMES, bold: false }, unicode: { family: `"DejaVu Serif", "FreeSerif", serif`, bold: false } },
  { id: 3, label: "Style 4", standard: { family: COURIER, bold: true, advance: 0.6 }, unicode: { family: UNICODE_MONO, bold: true, advance: 0.6 } },
];

// The letters of the standard faces' encoding (Windows-1252) beyond Latin-1.
const WINDOWS_1252_EXTRAS = new Set("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");

/** Whether the signature script can write the name in a standard face: every letter in its encoding. */
export function fitsStandardFace(name: string): boolean {
  for (const letter of name) {
    const code = letter.codePointAt(0)!;
    if (!(code < 0x80 || (code >= 0xa0 && code <= 0xff) || WINDOWS_1252_EXTRAS.has(letter))) return false;
  }
  return true;
}

/** The width in points the file gives a name in a typewriter face (every letter as wide); none for other faces. */
export function fixedWidth(face: SignatureFace, name: string, fontSize: number): number | undefined {
  return face.advance === undefined ? undefined : [...name].length * face.advance * fontSize;
}

/** The face the file gets for this name in this style, as the signature script chooses it. */
export function signatureFace(style: SignatureStyle, name: string): SignatureFace {
  return fitsStandardFace(name) ? style.standard : style.unicode;
}

export interface SignatureColor {
  /** Sent as color. */
  id: string;
  hex: string;
  label: string;
}

export const SIGNATURE_COLORS: readonly SignatureColor[] = [
  { id: "black", hex: "#000000", label: "Black" },
  { id: "red", hex: "#cc1a1a", label: "Red" },
  { id: "blue", hex: "#1a1acc", label: "Blue" },
  { id: "green", hex: "#1a801a", label: "Green" },
];

export const SIGNATURE_FONT_SIZE = 36;

/** Where the signature goes: fractions of the page from its top-left corner. */
export interface Placement {
  x: number;
  y: number;
}

/** Where the keys' mark starts: below the middle, where a signature usually goes, clear of the hint in the middle. */
export const KEY_MARK_START: Placement = { x: 0.5, y: 0.75 };

const unit = (value: number) => Math.min(Math.max(value, 0), 1);

/** A click on the displayed page image as a placement, each fraction limited to 0..1. */
export function placementAt(box: { left: number; top: number; width: number; height: number }, clientX: number, clientY: number): Placement {
  return { x: unit((clientX - box.left) / box.width), y: unit((clientY - box.top) / box.height) };
}

/** How much room a name takes, in points: its width, and its height above and below the baseline. */
export interface TextExtent {
  width: number;
  above: number;
  below: number;
}

// Room kept between the name and the page's edges, in points: italic
// letters lean past their width, and viewers measure a face's height a little
// differently, so a name flush with an edge could still lose a sliver.
const EDGE_ROOM = SIGNATURE_FONT_SIZE / 10;

/**
 * Where the name's baseline really starts: the placement, moved just as far
 * as keeps the whole name on the page (the file would cut it at the edge).
 * `cut` tells that the name is wider or taller than the page and is cut
 * wherever it stands.
 */
export function keptOnPage(placement: Placement, extent: TextExtent, page: PageSize): { placement: Placement; cut: boolean } {
  const x = Math.min(placement.x, Math.max(0, 1 - (extent.width + EDGE_ROOM) / page.width));
  const lowest = 1 - (extent.below + EDGE_ROOM) / page.height;
  const highest = (extent.above + EDGE_ROOM) / page.height;
  const y = Math.max(Math.min(placement.y, lowest), Math.min(highest, 1));
  const cut = extent.width > page.width || extent.above + extent.below > page.height;
  return { placement: { x, y }, cut };
}

/** The run needs a file, a placement and a name that is not blank. */
export function canSign(hasFile: boolean, placement: Placement | null, name: string): boolean {
  return hasFile && placement !== null && name.trim() !== "";
}

/** The command's options, in its field order; the name goes without surrounding white space. */
export function signatureOptions(name: string, style: number, color: string, page: number | undefined, placement: Placement): SignatureOptions {
  return {
    signer_name: name.trim(),
    font_style: style,
    color,
    font_size: SIGNATURE_FONT_SIZE,
    page: page ?? 1,
    x_percent: placement.x,
    y_percent: placement.y,
  };
}
