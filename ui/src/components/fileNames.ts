// File names shown for paths, and the names suggested in the save dialog.

/** The last part of a path ("/" and "\" both separate); the whole path when that part is empty. */
export function fileNameOf(path: string): string {
  return lastPart(path) || path;
}

/** The last part of a path, empty when the path ends in a separator. */
export function lastPart(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/**
 * A name in the folder of a path: "/home/an/report.pdf" + "pdf_images" ->
 * "/home/an/pdf_images". The folder is the path up to its last "/" or "\";
 * the name is joined with "/", which Windows accepts as well.
 */
export function siblingPath(path: string, name: string): string {
  const end = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return end < 0 ? name : `${path.slice(0, end)}/${name}`;
}

/** "Report.PDF" + "_removed" -> "Report_removed.pdf": a final ".pdf" in any case is replaced. */
export function suggestedName(fileName: string, suffix: string): string {
  return fileName.replace(/\.pdf$/i, "") + suffix + ".pdf";
}

/** Compress: the first lower-case ".pdf" becomes "_compressed.pdf"; other names stay as they are. */
export function compressedName(fileName: string): string {
  return fileName.replace(".pdf", "_compressed.pdf");
}

export const MERGED_NAME = "merged.pdf";

/** Editor: the input's whole path, its final ".pdf" (any case) replaced by "_edited.pdf". */
export function editedPath(inputPath: string): string {
  return inputPath.replace(/\.pdf$/i, "_edited.pdf");
}

/** The suffixes of the tools whose output name follows the input's. */
export const OUTPUT_SUFFIX = {
  removePages: "_removed",
  extractPages: "_extracted",
  reorder: "_reordered",
  rotate: "_rotated",
  pageNumbers: "_numbered",
  watermark: "_watermarked",
  protect: "_protected",
  unlock: "_unlocked",
  repair: "_repaired",
  crop: "_cropped",
  pdfa: "_pdfa",
  sign: "_signed",
  redact: "_redacted",
} as const;
