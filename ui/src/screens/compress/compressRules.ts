/** The filled share of the size bar, in percent: the saving, but at least 3 so that the bar always shows. */
export function savedBarWidth(savedPercent: number): number {
  return Math.min(100, Math.max(savedPercent, 3));
}

/** "Reduced by" figure: the saving with one decimal, negative when the output grew. */
export function savedText(savedPercent: number): string {
  return `${savedPercent.toFixed(1)}%`;
}
