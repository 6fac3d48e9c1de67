// The page grid's drag rules, apart from the pointer handling: a card is
// picked up, moved over other cards and dropped on one; the dragged card
// then takes the index of the card it was dropped on.

export interface DragState {
  /** Index of the card being dragged; null at rest. */
  dragged: number | null;
  /** Index of the card under the pointer; null at rest. */
  over: number | null;
}

export const AT_REST: DragState = { dragged: null, over: null };

/**
 * The page numbers after the card at index `from` was dropped on the card at
 * index `to`; null when nothing moves (no drag under way, or dropped on
 * itself). 1, 2, 3, 4 with the first dropped on the third: 2, 3, 1, 4.
 */
export function droppedOrder(pages: readonly number[], from: number | null, to: number): number[] | null {
  if (from === null || from === to) return null;
  if (from < 0 || from >= pages.length || to < 0 || to >= pages.length) return null;
  const order = [...pages];
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved);
  return order;
}

/** Pointer travel (in CSS pixels) before a press on a card counts as a drag rather than a click. */
export const DRAG_THRESHOLD = 5;

export function movedFarEnough(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_THRESHOLD;
}

/** The set with the page added when absent, removed when present (a new set; the old one stays). */
export function toggledPage(pages: ReadonlySet<number>, page: number): Set<number> {
  const next = new Set(pages);
  if (!next.delete(page)) next.add(page);
  return next;
}

/** The pages of a set in ascending order, as the commands take them. */
export function ascending(pages: ReadonlySet<number>): number[] {
  return [...pages].sort((a, b) => a - b);
}

/** The grid's layout in CSS pixels, as the style sheet's page-grid rules give it. */
export const GRID_LAYOUT = {
  cardMinWidth: 140,
  gap: 12,
  padding: 4,
  splitLineWidth: 28,
  cardBorder: 2,
} as const;

export interface CardLayout {
  columns: number;
  /** A card's width with its border (and the split line beside it): whole pixels. */
  cardWidth: number;
  /** The width its page image is shown at. */
  imageWidth: number;
}

/**
 * The cards of a grid box whose inner width (without its scroll bar's room)
 * is `boxWidth` CSS pixels: as many columns as cards of the least width fit,
 * each a whole number of pixels wide (the few pixels left over stay at the
 * row's end), so a page image made that wide shows pixel for pixel at any
 * whole pixel ratio.
 */
export function cardLayout(boxWidth: number, splitLines: boolean): CardLayout {
  const { cardMinWidth, gap, padding, splitLineWidth, cardBorder } = GRID_LAYOUT;
  const inner = Math.max(0, boxWidth - 2 * padding);
  const columns = gridColumns(inner, cardMinWidth, gap);
  const cardWidth = Math.max(1, Math.floor((inner - gap * (columns - 1)) / columns));
  const imageWidth = Math.max(1, cardWidth - (splitLines ? splitLineWidth : 0) - 2 * cardBorder);
  return { columns, cardWidth, imageWidth };
}

/** How wide a card's page image is shown in a grid box `boxWidth` CSS pixels wide. */
export function cardImageWidth(boxWidth: number, splitLines: boolean): number {
  return cardLayout(boxWidth, splitLines).imageWidth;
}

/** A card's image box: height for each pixel of width (an A4 page). */
export const PAGE_SHAPE = 297 / 210;

/**
 * Whether `count` cards laid out as `whole` (the box's whole width) fit a
 * box at most `limit` CSS pixels tall without scrolling. The rows were
 * measured `rowHeight` tall (0: not yet) as laid out in `now`; only their
 * images' height changes with the width. Settled on the whole width, the
 * answer does not change with a scroll bar that narrows the cards.
 */
export function fitsUnscrolled(limit: number, count: number, whole: CardLayout, rowHeight: number, now: CardLayout): boolean {
  if (rowHeight <= 0) return false;
  const { gap, padding } = GRID_LAYOUT;
  const row = rowHeight + (whole.imageWidth - now.imageWidth) * PAGE_SHAPE;
  const rows = Math.ceil(count / whole.columns);
  return rows * (row + gap) - gap + 2 * padding <= limit;
}

/** Columns of a grid whose cards are at least `minWidth` wide and `gap` apart, in `width` pixels (as CSS auto-fill lays them out). */
export function gridColumns(width: number, minWidth: number, gap: number): number {
  return Math.max(1, Math.floor((width + gap) / (minWidth + gap)));
}

export interface RowRange {
  /** First row to draw (0-based). */
  first: number;
  /** Last row to draw, inclusive; below `first` when there is none. */
  last: number;
}

/**
 * The rows of a long list that a scrolled box shows, with `overscan` more on
 * either side so that a short scroll finds them drawn. Rows are `stride`
 * pixels apart (height plus gap), after `offset` pixels above the first.
 */
export function visibleRows(
  scrollTop: number,
  viewportHeight: number,
  stride: number,
  rowCount: number,
  overscan: number,
  offset = 0,
): RowRange {
  if (rowCount <= 0 || stride <= 0) return { first: 0, last: -1 };
  const top = Math.floor((scrollTop - offset) / stride);
  const bottom = Math.floor((scrollTop - offset + Math.max(0, viewportHeight)) / stride);
  return { first: Math.max(0, top - overscan), last: Math.min(rowCount - 1, Math.max(0, bottom) + overscan) };
}

/**
 * The card a navigation key leads to from the card at `index`, in a grid of
 * `count` cards laid out `columns` to a row; null for any other key. The
 * arrows stop at the first and the last card rather than wrapping.
 */
export function cardIndexAfterKey(key: string, index: number, count: number, columns: number): number | null {
  const step: Record<string, number> = {
    ArrowLeft: -1,
    ArrowRight: 1,
    ArrowUp: -columns,
    ArrowDown: columns,
    Home: -count,
    End: count,
  };
  if (!(key in step) || count <= 0) return null;
  return Math.min(count - 1, Math.max(0, index + step[key]));
}
