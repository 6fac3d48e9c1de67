import type { CompareResult, PageDiff } from "../../services/pdfService";

export const SLOT_LABELS = { a: "File A (Original)", b: "File B (Modified)" } as const;

export function pageCountText(slot: "A" | "B", pages: number): string {
  return `File ${slot}: ${pages} pages`;
}

export function changeCountText(report: CompareResult): string {
  return `${report.total_changes} changes`;
}

export function isIdentical(report: CompareResult): boolean {
  return report.total_changes === 0;
}

export interface DiffRow {
  kind: "removed" | "added";
  /** An empty line becomes one blank, so that its row keeps its height. */
  text: string;
}

/** A changed page's rows: every removed line, then every added line, each in page order. */
export function diffRows(diff: PageDiff): DiffRow[] {
  const row = (kind: DiffRow["kind"]) => (line: string) => ({ kind, text: line === "" ? " " : line });
  return [...diff.removed.map(row("removed")), ...diff.added.map(row("added"))];
}
