// How page images are asked for and kept: pages go to the native side in
// batches of neighbouring pages (one reply per batch; a batch is one page
// unless a caller asks for more), the batches nearest the page the user
// looks at first, and only a bounded number of images is kept, the least
// recently wanted going first.

export interface PageRange {
  first: number;
  last: number;
}

/**
 * The highest screen pixel ratio page images are made for. Each step up
 * multiplies an image's pixels (and its memory) by the square: at 2 a grid
 * card's image is 328 pixels wide and an editor page 1,600 (the long
 * document's memory goals were measured with cards of 400).
 */
export const MAX_PIXEL_RATIO = 2;

/**
 * The pixel width to make a page image shown `width` CSS pixels wide on a
 * screen of `ratio` device pixels per CSS pixel, so that it has a pixel for
 * each device pixel it covers (up to MAX_PIXEL_RATIO). A ratio below 1 (the
 * page zoomed out) or unknown keeps the CSS width.
 */
export function pixelWidthFor(width: number, ratio: number): number {
  const kept = Number.isFinite(ratio) ? Math.min(MAX_PIXEL_RATIO, Math.max(1, ratio)) : 1;
  return Math.round(width * kept);
}

/**
 * Pages per request: one, so that every page shows as soon as it is drawn. A
 * heavy page can take a second or more, and in a batch its neighbours would
 * wait for it; the native side draws the requests side by side, one helper
 * per core.
 */
export function batchSizeFor(_width: number): number {
  return 1;
}

/**
 * Requests in flight at once: one per core, which is as many helpers as the
 * native side runs (it queues the rest).
 */
export function parallelRequests(): number {
  const cores = typeof navigator === "undefined" ? 0 : navigator.hardwareConcurrency;
  return Math.max(2, cores || 2);
}

/** The pages (1-based, inclusive) of batch `batch` (0-based) of a document of `count` pages. */
export function batchRange(batch: number, size: number, count: number): PageRange {
  return { first: batch * size + 1, last: Math.min(count, (batch + 1) * size) };
}

export function batchOf(page: number, size: number): number {
  return Math.floor((page - 1) / size);
}

/**
 * The batches holding `pages` (those within 1..count), each once, the batch
 * nearest `focus` first: the user sees the page under their eyes before the
 * ones around it.
 */
export function batchesFor(pages: Iterable<number>, size: number, count: number, focus: number): number[] {
  const batches = new Set<number>();
  for (const page of pages) if (page >= 1 && page <= count) batches.add(batchOf(page, size));
  const distance = (batch: number) => {
    const { first, last } = batchRange(batch, size, count);
    return focus < first ? first - focus : focus > last ? focus - last : 0;
  };
  return [...batches].sort((a, b) => distance(a) - distance(b) || a - b);
}

/**
 * The pages to drop so that at most `limit` stay: the least recently used
 * first (`byAge` is oldest first), never one of `keep` (pages on screen).
 */
export function pagesToEvict(byAge: Iterable<number>, keep: ReadonlySet<number>, limit: number): number[] {
  const pages = [...byAge];
  let excess = pages.length - limit;
  const dropped: number[] = [];
  for (const page of pages) {
    if (excess <= 0) break;
    if (keep.has(page)) continue;
    dropped.push(page);
    excess -= 1;
  }
  return dropped;
}

/** The pages first..last, clipped to 1..count. */
export function pagesBetween(first: number, last: number, count: number): number[] {
  const pages: number[] = [];
  for (let page = Math.max(1, first); page <= Math.min(count, last); page++) pages.push(page);
  return pages;
}
