import { describe, expect, it } from "vitest";
import { strokeGrowth, type PageScene } from "./drawPage";

const a = { x: 1, y: 1 };
const b = { x: 2, y: 2 };
const c = { x: 3, y: 3 };
const base: PageScene = {
  width: 800,
  height: 1035,
  image: null,
  annotations: [],
  page: 0,
  stroke: [a, b],
  color: "#000000",
  lineWidth: 2,
  popupAnchor: null,
  marked: [],
};

describe("painting only the new piece of a stroke", () => {
  it("paints from the first new point when only the stroke grew", () => {
    expect(strokeGrowth(base, { ...base, stroke: [a, b, c], marked: [] })).toBe(2);
  });

  it.each<[string, PageScene | null, Partial<PageScene>]>([
    ["nothing painted yet", null, { stroke: [a, b, c] }],
    ["the stroke just began", { ...base, stroke: null }, { stroke: [a] }],
    ["the stroke ended", base, { stroke: null }],
    ["the same stroke", base, { stroke: [a, b] }],
    ["another stroke", base, { stroke: [c, b, a] }],
    ["another page", base, { page: 1, stroke: [a, b, c] }],
    ["an annotation added", base, { annotations: [], stroke: [a, b, c] }],
    ["another colour", base, { color: "#ff0000", stroke: [a, b, c] }],
    ["a text marked", base, { marked: ["text_1"], stroke: [a, b, c] }],
  ])("paints the whole page when %s", (_, last, change) => {
    expect(strokeGrowth(last, { ...base, ...change })).toBeNull();
  });
});
