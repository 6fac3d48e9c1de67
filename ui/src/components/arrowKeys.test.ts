import { describe, expect, it } from "vitest";
import { pointAfterKey } from "./arrowKeys";

describe("a mark moved with the arrow keys", () => {
  it.each([
    ["ArrowRight", false, { x: 0.51, y: 0.5 }],
    ["ArrowLeft", true, { x: 0.4, y: 0.5 }],
    ["ArrowUp", false, { x: 0.5, y: 0.49 }],
    ["ArrowDown", true, { x: 0.5, y: 0.6 }],
  ])("%s (Shift %s) moves a hundredth, with Shift a tenth", (key, large, expected) => {
    const moved = pointAfterKey({ x: 0.5, y: 0.5 }, key, large)!;
    expect(moved.x).toBeCloseTo(expected.x, 10);
    expect(moved.y).toBeCloseTo(expected.y, 10);
  });

  it("stays on the page at its edges and ignores other keys", () => {
    expect(pointAfterKey({ x: 0.95, y: 0.02 }, "ArrowRight", true)).toEqual({ x: 1, y: 0.02 });
    expect(pointAfterKey({ x: 0.95, y: 0.02 }, "ArrowUp", true)).toEqual({ x: 0.95, y: 0 });
    expect(pointAfterKey({ x: 0.5, y: 0.5 }, "Enter", false)).toBeNull();
  });
});
