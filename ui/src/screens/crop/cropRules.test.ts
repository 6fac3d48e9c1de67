import { describe, expect, it } from "vitest";
import type { CropRect } from "../../services/pdfService";
import { applyToText, cropAfterKey, DEFAULT_CROP, dragCrop, fractionIn, MIN_CROP_SIZE, type CropHandle } from "./cropRules";

function expectRect(actual: CropRect, expected: CropRect) {
  for (const key of ["x", "y", "width", "height"] as const) expect(actual[key], key).toBeCloseTo(expected[key], 10);
}

function expectInsidePage(rect: CropRect) {
  expect(rect.x).toBeGreaterThanOrEqual(0);
  expect(rect.y).toBeGreaterThanOrEqual(0);
  expect(rect.x + rect.width).toBeLessThanOrEqual(1 + 1e-12);
  expect(rect.y + rect.height).toBeLessThanOrEqual(1 + 1e-12);
  expect(rect.width).toBeGreaterThanOrEqual(MIN_CROP_SIZE - 1e-12);
  expect(rect.height).toBeGreaterThanOrEqual(MIN_CROP_SIZE - 1e-12);
}

const START: CropRect = { x: 0.2, y: 0.3, width: 0.4, height: 0.5 };

describe("dragging the crop rectangle", () => {
  it.each<[string, CropHandle, number, number, CropRect]>([
    ["body moves within the page", "move", 0.1, -0.1, { x: 0.3, y: 0.2, width: 0.4, height: 0.5 }],
    ["body beyond the right and bottom edges lies against them", "move", 5, 5, { x: 0.6, y: 0.5, width: 0.4, height: 0.5 }],
    ["body beyond the left and top edges lies against them", "move", -5, -5, { x: 0, y: 0, width: 0.4, height: 0.5 }],
    ["left edge far right stops short of the right edge", "l", 5, 0, { x: 0.55, y: 0.3, width: 0.05, height: 0.5 }],
    ["left edge far left stops at 0, right edge stays", "l", -5, 0, { x: 0, y: 0.3, width: 0.6, height: 0.5 }],
    ["right edge far left keeps the least width", "r", -5, 0, { x: 0.2, y: 0.3, width: 0.05, height: 0.5 }],
    ["right edge beyond the page stops at 1", "r", 5, 0, { x: 0.2, y: 0.3, width: 0.8, height: 0.5 }],
    ["top edge down stops short of the bottom", "t", 0, 5, { x: 0.2, y: 0.75, width: 0.4, height: 0.05 }],
    ["top edge up stops at 0", "t", 0, -5, { x: 0.2, y: 0, width: 0.4, height: 0.8 }],
    ["bottom edge beyond the page stops at 1", "b", 0, 5, { x: 0.2, y: 0.3, width: 0.4, height: 0.7 }],
    ["bottom-right corner beyond the page", "br", 5, 5, { x: 0.2, y: 0.3, width: 0.8, height: 0.7 }],
    ["top-left corner moves both edges", "tl", -0.1, 0.1, { x: 0.1, y: 0.4, width: 0.5, height: 0.4 }],
    ["top-right corner", "tr", 0.1, -0.1, { x: 0.2, y: 0.2, width: 0.5, height: 0.6 }],
    ["bottom-left corner", "bl", 0.1, 0.1, { x: 0.3, y: 0.3, width: 0.3, height: 0.6 }],
    ["edge handles ignore the other direction", "r", 0.1, 0.3, { x: 0.2, y: 0.3, width: 0.5, height: 0.5 }],
  ])("%s", (_, handle, dx, dy, expected) => {
    const dragged = dragCrop(handle, START, dx, dy);
    expectRect(dragged, expected);
    expectInsidePage(dragged);
  });

  it("keeps the rectangle inside the page for any drag of any handle", () => {
    const handles: CropHandle[] = ["move", "tl", "tr", "bl", "br", "t", "b", "l", "r"];
    const moves = [-3, -0.5, -0.07, 0, 0.03, 0.5, 3];
    for (const handle of handles)
      for (const dx of moves)
        for (const dy of moves) {
          const dragged = dragCrop(handle, DEFAULT_CROP, dx, dy);
          expectInsidePage(dragged);
          if (handle === "move") expect([dragged.width, dragged.height]).toEqual([0.9, 0.9]);
        }
  });
});

describe("moving the crop rectangle with the keys", () => {
  it.each([
    ["move", "ArrowRight", false, { x: 0.21, y: 0.3, width: 0.4, height: 0.5 }],
    ["move", "ArrowUp", true, { x: 0.2, y: 0.2, width: 0.4, height: 0.5 }],
    ["l", "ArrowLeft", false, { x: 0.19, y: 0.3, width: 0.41, height: 0.5 }],
    ["r", "ArrowRight", true, { x: 0.2, y: 0.3, width: 0.5, height: 0.5 }],
    ["t", "ArrowDown", false, { x: 0.2, y: 0.31, width: 0.4, height: 0.49 }],
    ["b", "ArrowUp", true, { x: 0.2, y: 0.3, width: 0.4, height: 0.4 }],
  ] as const)("%s with %s (Shift %s) moves only what it names", (handle, key, large, expected) => {
    expectRect(cropAfterKey(handle, START, key, large)!, expected);
  });

  it("an edge does not take the other axis's keys; the rules of a drag hold", () => {
    expect(cropAfterKey("l", START, "ArrowUp", false)).toBeNull();
    expect(cropAfterKey("t", START, "ArrowRight", false)).toBeNull();
    expect(cropAfterKey("move", START, "Enter", false)).toBeNull();
    // The left edge stops short of the right one; the whole area stops at the page's edge.
    let rect = START;
    for (let press = 0; press < 10; press++) rect = cropAfterKey("l", rect, "ArrowRight", true)!;
    expectRect(rect, { x: 0.6 - MIN_CROP_SIZE, y: 0.3, width: MIN_CROP_SIZE, height: 0.5 });
    rect = START;
    for (let press = 0; press < 10; press++) rect = cropAfterKey("move", rect, "ArrowDown", true)!;
    expectRect(rect, { x: 0.2, y: 0.5, width: 0.4, height: 0.5 });
  });
});

describe("crop screen values", () => {
  it("maps a pointer onto fractions of the image, also outside it", () => {
    const box = { left: 100, top: 50, width: 600, height: 800 };
    expect(fractionIn(box, 100, 50)).toEqual({ x: 0, y: 0 });
    expect(fractionIn(box, 400, 450)).toEqual({ x: 0.5, y: 0.5 });
    expect(fractionIn(box, 40, 1050)).toEqual({ x: -0.1, y: 1.25 });
  });

  it.each<[Parameters<typeof applyToText>[0], number | undefined, string]>([
    ["all", 3, "all"],
    ["current", 3, "3"],
    ["current", undefined, "1"],
  ])("%s with page %s sends %s", (applyTo, page, expected) => {
    expect(applyToText(applyTo, page)).toBe(expected);
  });
});
