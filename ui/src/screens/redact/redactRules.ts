import type { RedactResult } from "../../services/pdfService";

// The list of terms to black out, and the result the screen shows.

/** The list with the typed term added: trimmed; a blank term or one already listed (same letter case) adds nothing. */
export function withTerm(terms: readonly string[], typed: string): string[] | null {
  const term = typed.trim();
  if (term === "" || terms.includes(term)) return null;
  return [...terms, term];
}

/** The line under "Redacted" in the result. */
export function countLine(occurrences: number, pages: number): string {
  return `${occurrences} occurrences on ${pages} pages`;
}

/** The result shown: the chosen path with the run's counts and message. */
export function redactionResult(outputPath: string, reply: RedactResult): RedactResult {
  return { ...reply, output_path: outputPath };
}
