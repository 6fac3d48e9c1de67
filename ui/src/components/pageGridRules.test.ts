import { describe, expect, it } from "vitest";
import { droppedOrder, movedFarEnough } from "./pageGridRules";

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
