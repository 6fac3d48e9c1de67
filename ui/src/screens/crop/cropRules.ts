import { arrowStep } from "../../components/arrowKeys";
import type { CropRect } from "../../services/pdfService";

// The crop rectangle: fractions of the page image from its top-left corner,
// and how dragging a handle changes it.

export const DEFAULT_CROP: CropRect = { x: 0.05, y: 0.05, width: 0.9, height: 0.9 };

/** The smallest width and height the rectangle keeps. */
export const MIN_CROP_SIZE = 0.05;

/** "move" drags the body; the others name the edges they move (t, b, l, r). */
export type CropHandle = "move" | "tl" | "tr" | "bl" | "br" | "t" | "b" | "l" | "r";

/** The eight resize handles with their place on the rectangle (fractions of its width and height). */
export const RESIZE_HANDLES: readonly { handle: CropHandle; left: number; top: number; cursor: string }[] = [
  { handle: "tl", left: 0, top: 0, cursor: "nwse-resize" },
  { handle: "t", left: 0.5, top: 0, cursor: "ns-resize" },
  { handle: "tr", left: 1, top: 0, cursor: "nesw-resize" },
  { handle: "r", left: 1, top: 0.5, cursor: "ew-resize" },
  { handle: "br", left: 1, top: 1, cursor: "nwse-resize" },
  { handle: "b", left: 0.5, top: 1, cursor: "ns-resize" },
  { handle: "bl", left: 0, top: 1, cursor: "nesw-resize" },
  { handle: "l", left: 0, top: 0.5, cursor: "ew-resize" },
];

function limit(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

/**
 * The rectangle after dragging `handle` by (dx, dy) from where it was at the
 * press. The result always lies inside the page and is at least
 * MIN_CROP_SIZE wide and high; an edge that is not dragged stays put.
 */
export function dragCrop(handle: CropHandle, start: CropRect, dx: number, dy: number): CropRect {
  const { x: x0, y: y0, width: w0, height: h0 } = start;
  if (handle === "move") {
    return { x: limit(x0 + dx, 0, 1 - w0), y: limit(y0 + dy, 0, 1 - h0), width: w0, height: h0 };
  }
  let { x, y, width, height } = start;
  if (handle.includes("l")) {
    const right = x0 + w0;
    x = limit(x0 + dx, 0, right - MIN_CROP_SIZE);
    width = right - x;
  }
  if (handle.includes("r")) width = limit(w0 + dx, MIN_CROP_SIZE, 1 - x0);
  if (handle.includes("t")) {
    const bottom = y0 + h0;
    y = limit(y0 + dy, 0, bottom - MIN_CROP_SIZE);
    height = bottom - y;
  }
  if (handle.includes("b")) height = limit(h0 + dy, MIN_CROP_SIZE, 1 - y0);
  return { x, y, width, height };
}

/**
 * The rectangle after an arrow key on `handle`: the area moves either way,
 * an edge only across itself (left and right edges sideways, top and bottom
 * edges up and down). Null when the key does not move that handle.
 */
export function cropAfterKey(handle: CropHandle, crop: CropRect, key: string, large: boolean): CropRect | null {
  const step = arrowStep(key, large);
  if (!step) return null;
  const sideways = step.dx !== 0;
  if ((handle === "l" || handle === "r") && !sideways) return null;
  if ((handle === "t" || handle === "b") && sideways) return null;
  return dragCrop(handle, crop, step.dx, step.dy);
}

/** Where an edge stands, in whole percent of the page from its left or top. */
export function edgePercent(handle: CropHandle, crop: CropRect): number {
  const at = { l: crop.x, r: crop.x + crop.width, t: crop.y, b: crop.y + crop.height }[handle as "l" | "r" | "t" | "b"] ?? 0;
  return Math.round(at * 100);
}

/** A pointer position as fractions of a displayed box; outside the box gives values beyond 0..1. */
export function fractionIn(box: { left: number; top: number; width: number; height: number }, clientX: number, clientY: number) {
  return { x: (clientX - box.left) / box.width, y: (clientY - box.top) / box.height };
}

export type ApplyTo = "all" | "current";

/** The command's applyTo: "all", or the number of the page in view (1 when there is none). */
export function applyToText(applyTo: ApplyTo, pageInView: number | undefined): string {
  return applyTo === "all" ? "all" : String(pageInView ?? 1);
}
