import { describe, expect, it } from "vitest";
import { cardImageWidth, cardIndexAfterKey, cardLayout, droppedOrder, fitsUnscrolled, gridColumns, movedFarEnough, visibleRows } from "./pageGridRules";

describe("dropping a card", () => {
  it.each([
    [[1, 2, 3, 4], 0, 2, [2, 3, 1, 4]],
    [[1, 2, 3, 4], 3, 1, [1, 4, 2, 3]],
    [[1, 2, 3, 4], 0, 3, [2, 3, 4, 1]],
    [[1, 2, 3, 4], 3, 0, [4, 1, 2, 3]],
    // Page numbers, not positions, travel: a list with deleted pages.
    [[5, 1, 3], 2, 0, [3, 5, 1]],
  ])("%j: card %i dropped on card %i gives %j", (pages, from, to, expected) => {
    expect(droppedOrder(pages, from, to)).toEqual(expected);
  });

  it("does nothing for a drop on itself, without a drag start, or outside the list", () => {
    expect(droppedOrder([1, 2, 3], 1, 1)).toBeNull();
    expect(droppedOrder([1, 2, 3], null, 1)).toBeNull();
    expect(droppedOrder([1, 2, 3], 0, 3)).toBeNull();
    expect(droppedOrder([1, 2, 3], 5, 0)).toBeNull();
  });

  it("leaves the given list alone", () => {
    const pages = [1, 2, 3];
    droppedOrder(pages, 0, 2);
    expect(pages).toEqual([1, 2, 3]);
  });
});

describe("a press becomes a drag", () => {
  it("only after the pointer travelled a few pixels", () => {
    expect(movedFarEnough(2, 2)).toBe(false);
    expect(movedFarEnough(5, 0)).toBe(true);
    expect(movedFarEnough(-3, -4)).toBe(true);
  });
});

describe("the rows a long grid draws", () => {
  it.each([
    // width, min card width, gap -> columns (as CSS auto-fill makes them)
    [140, 140, 12, 1],
    [291, 140, 12, 1],
    [292, 140, 12, 2],
    [888, 140, 12, 5],
    [0, 140, 12, 1],
  ])("%i px with cards of at least %i px and %i px gaps holds %i columns", (width, min, gap, columns) => {
    expect(gridColumns(width, min, gap)).toBe(columns);
  });

  it.each([
    // scrollTop, viewport, stride, rows, overscan, offset -> first, last
    [0, 500, 250, 407, 2, 0, 0, 4],
    [10_000, 500, 250, 407, 2, 0, 38, 44],
    // Scrolled to the end: never past the last row.
    [101_500, 500, 250, 407, 2, 0, 404, 406],
    // The padding above the first row counts.
    [4, 246, 250, 10, 0, 4, 0, 0],
    // A box taller than the list draws every row.
    [0, 5000, 250, 3, 1, 0, 0, 2],
  ])("scrolled to %i in %i px, rows %i apart of %i (overscan %i, offset %i): rows %i to %i", (top, height, stride, rows, overscan, offset, first, last) => {
    expect(visibleRows(top, height, stride, rows, overscan, offset)).toEqual({ first, last });
  });

  it("draws nothing for an empty list or before the rows are measured", () => {
    expect(visibleRows(0, 500, 250, 0, 2)).toEqual({ first: 0, last: -1 });
    expect(visibleRows(0, 500, 0, 10, 2)).toEqual({ first: 0, last: -1 });
  });
});

describe("moving between cards with the keys", () => {
  // Seven cards, three to a row: 0 1 2 / 3 4 5 / 6.
  it.each([
    ["ArrowRight", 4, 5],
    ["ArrowLeft", 3, 2], // across the row's start, to the previous row's end
    ["ArrowDown", 1, 4],
    ["ArrowUp", 4, 1],
    ["ArrowDown", 5, 6], // the last row is short: to the last card
    ["ArrowDown", 6, 6],
    ["ArrowUp", 1, 0],
    ["ArrowLeft", 0, 0],
    ["Home", 5, 0],
    ["End", 1, 6],
  ])("%s from card %i leads to card %i", (key, from, to) => {
    expect(cardIndexAfterKey(key, from, 7, 3)).toBe(to);
  });

  it("ignores other keys and an empty grid", () => {
    expect(cardIndexAfterKey("Enter", 1, 7, 3)).toBeNull();
    expect(cardIndexAfterKey("a", 1, 7, 3)).toBeNull();
    expect(cardIndexAfterKey("ArrowRight", 0, 0, 3)).toBeNull();
  });
});

describe("the width a card shows its page at", () => {
  it.each([
    // The wide column: five cards of 168 px, less their borders (and the split line).
    [896, false, 164],
    [896, true, 136],
    // The wide column less the scroll bar's room: columns of 166.8 px are laid out 166 wide.
    [890, false, 162],
    // A narrow box: two columns of 140 px.
    [300, false, 136],
    // Below the card's least width: one card as wide as the box.
    [120, false, 108],
  ])("a box %i px wide (split lines %s): %i px", (box, splitLines, width) => {
    expect(cardImageWidth(box, splitLines)).toBe(width);
  });
});

describe("whether the grid's box scrolls", () => {
  // The wide column (896 px) with a 6 px scroll bar in it: cards of 164 or 162 px.
  const whole = cardLayout(896, false);
  const narrowed = cardLayout(890, false);
  it.each([
    // limit, cards, row height measured, laid out narrowed -> fits
    // Two rows of 263 px at the whole width: 8 + 263 + 12 + 263 = 546 px.
    [546, 8, 263, false, true],
    [545, 8, 263, false, false],
    // Measured on narrowed cards (2.8 px shorter), the rows are the same: a
    // bar that made them fit does not take itself away.
    [544, 8, 263 - 2 * (297 / 210), true, false],
    [546, 8, 263 - 2 * (297 / 210), true, true],
    // One row, far below the limit; an unlimited box.
    [320, 3, 263, false, true],
    [Infinity, 1000, 263, false, true],
    // Rows not measured yet: scroll until they are.
    [10_000, 2, 0, false, false],
  ])("a box of at most %d px with %i cards in rows of %d px (narrowed: %s) fits: %s", (limit, count, rowHeight, isNarrowed, fits) => {
    expect(fitsUnscrolled(limit, count, whole, rowHeight, isNarrowed ? narrowed : whole)).toBe(fits);
  });
});
