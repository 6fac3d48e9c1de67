import type { SignatureOptions } from "../../services/pdfService";

// The signature's styles, colours and the options that reach the command.

export interface SignatureStyle {
  /** Sent as font_style; the command picks the face in the file from it. */
  id: number;
  label: string;
  /** How the screen previews it. */
  css: string;
}

export const SIGNATURE_STYLES: readonly SignatureStyle[] = [
  { id: 0, label: "Style 1", css: "italic font-serif" },
  { id: 1, label: "Style 2", css: "italic" },
  { id: 2, label: "Style 3", css: "italic font-serif font-light" },
  { id: 3, label: "Style 4", css: "italic font-mono font-bold" },
];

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

const unit = (value: number) => Math.min(Math.max(value, 0), 1);

/** A click on the displayed page image as a placement, each fraction limited to 0..1. */
export function placementAt(box: { left: number; top: number; width: number; height: number }, clientX: number, clientY: number): Placement {
  return { x: unit((clientX - box.left) / box.width), y: unit((clientY - box.top) / box.height) };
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
