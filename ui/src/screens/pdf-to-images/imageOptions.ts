import type { Choice } from "../../components/OptionControls";
import { siblingPath } from "../../components/fileNames";

export type ImageFormat = "png" | "jpg";

export const IMAGE_FORMATS: readonly Choice<ImageFormat>[] = [
  { value: "png", label: "PNG" },
  { value: "jpg", label: "JPG" },
];

export const RESOLUTIONS: readonly Choice<number>[] = [72, 150, 300].map((dpi) => ({ value: dpi, label: `${dpi} DPI` }));

export const DEFAULT_FORMAT: ImageFormat = "png";
export const DEFAULT_DPI = 150;

/** The images go into a folder beside the PDF, made by the command when missing. */
export function imagesFolder(pdfPath: string): string {
  return siblingPath(pdfPath, "pdf_images");
}

export function convertLabel(format: ImageFormat): string {
  return `Convert to ${format.toUpperCase()}`;
}

/** "Show in Finder" reveals the first image; with none, nothing particular. */
export function revealedImage(outputPaths: readonly string[]): string {
  return outputPaths[0] ?? "";
}
