import { describe, expect, it } from "vitest";
import { addDrawing, type EditAnnotation } from "./editAnnotations";
import { shownAlready, strokeGrowth, type PageScene } from "./drawPage";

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

describe("a stroke's start and end paint nothing", () => {
  const text: EditAnnotation = {
    id: "text_1",
    type: "text",
    page: 0,
    x: 10,
    y: 10,
    text: "Hi",
    fontSize: 16,
    color: "#000000",
    fontFamily: "Helvetica",
    bold: false,
    italic: false,
    underline: false,
  };
  const drawn = { ...base, annotations: [text] };
  const ended = (points = drawn.stroke!, page = 0, color = drawn.color, lineWidth = drawn.lineWidth) => ({
    ...drawn,
    stroke: null,
    annotations: addDrawing(drawn.annotations, 5, page, points, color, lineWidth),
  });

  it.each<[string, PageScene, PageScene]>([
    ["a press begins a stroke", { ...drawn, stroke: null }, { ...drawn, stroke: [a] }],
    ["a press and release without a move", { ...drawn, stroke: [a] }, { ...drawn, stroke: null }],
    ["the finished stroke becomes a drawing", drawn, ended()],
    ["the screen renders again while a stroke is drawn", drawn, { ...drawn, stroke: [...drawn.stroke!] }],
    ["the screen renders again at rest", { ...drawn, stroke: null }, { ...drawn, stroke: null, annotations: drawn.annotations }],
  ])("%s", (_, last, next) => {
    expect(shownAlready(last, next)).toBe(true);
  });

  it.each<[string, PageScene | null, PageScene]>([
    ["nothing painted yet", null, { ...drawn, stroke: [a] }],
    ["the drawing has other points", drawn, ended([a, c])],
    ["the drawing went to another page", drawn, ended(drawn.stroke!, 1)],
    ["the drawing has another colour", drawn, ended(drawn.stroke!, 0, "#ff0000")],
    ["the drawing has another width", drawn, ended(drawn.stroke!, 0, drawn.color, 5)],
    ["the stroke ended and an older annotation went", drawn, { ...ended(), annotations: ended().annotations.slice(1) }],
    ["the stroke ended without a drawing", drawn, { ...drawn, stroke: null }],
    ["the stroke ended on another page", drawn, { ...ended(), page: 1 }],
    ["the stroke grew", drawn, { ...drawn, stroke: [a, b, c] }],
    ["an annotation was added during the stroke", drawn, { ...drawn, annotations: [] }],
    ["a text was marked as the stroke began", { ...drawn, stroke: null }, { ...drawn, stroke: [a], marked: ["text_1"] }],
  ])("paints the page again when %s", (_, last, next) => {
    expect(shownAlready(last, next)).toBe(false);
  });
});
