import { fileNameOf, siblingPath } from "../../components/fileNames";

// The list of images that become the PDF's pages, in page order. The same
// image may stand in it more than once.

export interface ImageEntry {
  /** Tells rows apart when one image is listed twice. */
  key: number;
  path: string;
  name: string;
}

let nextKey = 0;

export function withImages(list: readonly ImageEntry[], paths: readonly string[]): ImageEntry[] {
  return [...list, ...paths.map((path) => ({ key: nextKey++, path, name: fileNameOf(path) }))];
}

/** Swaps the entry at `index` with its neighbour before (-1) or after (+1); past either end nothing moves. */
export function moved(list: readonly ImageEntry[], index: number, offset: -1 | 1): ImageEntry[] {
  const other = index + offset;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return [...list];
  const next = [...list];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

export function without(list: readonly ImageEntry[], index: number): ImageEntry[] {
  return list.filter((_, at) => at !== index);
}

/** The PDF is written beside the image that stands first when the run starts. */
export function combinedPdfPath(list: readonly ImageEntry[]): string {
  return siblingPath(list[0].path, "images_combined.pdf");
}

export function convertLabel(count: number): string {
  return `Convert ${count} image${count > 1 ? "s" : ""} to PDF`;
}

export function selectedText(count: number): string {
  return `${count} images selected`;
}
