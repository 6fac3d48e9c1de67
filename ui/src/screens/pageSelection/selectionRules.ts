/** "3 pages", "1 page": the count on the remove and extract buttons. */
export function pageCountText(count: number): string {
  return `${count} page${count > 1 ? "s" : ""}`;
}

/** "(3 selected)" after the panel heading. */
export function selectedCountText(count: number): string {
  return `(${count} selected)`;
}
