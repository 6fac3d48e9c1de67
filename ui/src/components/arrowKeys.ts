// Marks on a page moved with the arrow keys: a point or an edge travels a
// hundredth of the page per press, a tenth with Shift, and never leaves the
// page. Positions are fractions of the page from its top-left corner.

export const KEY_STEP = 0.01;
export const LARGE_KEY_STEP = 0.1;

export interface Step {
  dx: number;
  dy: number;
}

export interface Fractions {
  x: number;
  y: number;
}

/** How far an arrow key moves a mark; null for any other key. */
export function arrowStep(key: string, large: boolean): Step | null {
  const step = large ? LARGE_KEY_STEP : KEY_STEP;
  switch (key) {
    case "ArrowLeft":
      return { dx: -step, dy: 0 };
    case "ArrowRight":
      return { dx: step, dy: 0 };
    case "ArrowUp":
      return { dx: 0, dy: -step };
    case "ArrowDown":
      return { dx: 0, dy: step };
    default:
      return null;
  }
}

const onPage = (value: number) => Math.min(Math.max(value, 0), 1);

/** The point after an arrow key, kept on the page; null for any other key. */
export function pointAfterKey(point: Fractions, key: string, large: boolean): Fractions | null {
  const step = arrowStep(key, large);
  return step && { x: onPage(point.x + step.dx), y: onPage(point.y + step.dy) };
}

/** Where a mark the keys move starts: the middle of the page. */
export const PAGE_MIDDLE: Fractions = { x: 0.5, y: 0.5 };
