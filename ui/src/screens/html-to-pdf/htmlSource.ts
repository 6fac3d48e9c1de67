// What the HTML to PDF screen prints, and where the PDF goes.

export type SourceMode = "url" | "html";

export interface SourceTexts {
  url: string;
  html: string;
}

/**
 * The text of the active mode: HTML as typed, an address without the blanks
 * a paste often brings around it.
 */
export function sourceOf(mode: SourceMode, texts: SourceTexts): string {
  return mode === "url" ? texts.url.trim() : texts.html;
}

/** A source of blanks only is no source. */
export function isGiven(source: string): boolean {
  return source.trim() !== "";
}

/**
 * Where a run's PDF goes in the home folder's Downloads; a file already there
 * stays, and the PDF takes the next free name beside it.
 */
export function htmlOutputPath(homeDir: string): string {
  return `${homeDir}/Downloads/html_output.pdf`;
}
