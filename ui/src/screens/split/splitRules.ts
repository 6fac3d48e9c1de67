// The split screen's rules: where the files go and which ranges of pages
// the cut points make.

export interface PageRange {
  first: number;
  last: number;
}

/** The folder beside the input that receives the files: the input's folder followed by "/split_output". */
export function splitOutputFolder(inputPath: string): string {
  const end = Math.max(inputPath.lastIndexOf("/"), inputPath.lastIndexOf("\\"));
  return end < 0 ? "split_output" : `${inputPath.slice(0, end)}/split_output`;
}

/**
 * The ranges that cut points make of pages 1 to `pageCount`: a point p ends
 * a range at page p. Points after 2 and 5 of 8 pages: 1–2, 3–5, 6–8. Points
 * outside 1 to pageCount − 1 cut nothing.
 */
export function splitRanges(points: ReadonlySet<number>, pageCount: number): PageRange[] {
  const cuts = [...points].filter((p) => p >= 1 && p < pageCount).sort((a, b) => a - b);
  const ranges: PageRange[] = [];
  let first = 1;
  for (const point of cuts) {
    ranges.push({ first, last: point });
    first = point + 1;
  }
  if (pageCount >= 1) ranges.push({ first, last: pageCount });
  return ranges;
}

/** "Page 3", "Pages 3–5" (an en dash). */
export function rangeLabel({ first, last }: PageRange): string {
  return first === last ? `Page ${first}` : `Pages ${first}–${last}`;
}

/** The ranges as the split command takes them: [first, last] pairs. */
export function rangePairs(ranges: readonly PageRange[]): [number, number][] {
  return ranges.map(({ first, last }) => [first, last]);
}

export type SplitMode = "all" | "custom";

/** The split button's text after its icon. */
export function splitButtonText(mode: SplitMode, pointCount: number): string {
  return mode === "all" ? " Split all pages" : ` Split into ${pointCount + 1} files`;
}
