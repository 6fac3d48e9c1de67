import { describe, expect, it } from "vitest";
import {
  addDrawing,
  addText,
  annotationsJson,
  clearPage,
  commitText,
  countOnPage,
  moveText,
  removeAnnotation,
  undoOnPage,
  updateText,
  type EditAnnotation,
  type TextStyle,
} from "./editAnnotations";

const PLAIN: TextStyle = { fontSize: 16, color: "#000000", bold: false, italic: false, underline: false };
const IMAGES = [
  { width: 800, height: 1035 },
  { width: 800, height: 566 },
];

describe("annotationsJson", () => {
  it.each<[string, EditAnnotation[], string]>([
    ["an empty list", [], "[]"],
    [
      "a text: fields in order, then the size of its page image",
      addText([], 1700000000123, 1, { x: 12.5, y: 100 }, 'Dòng "một"\nline\ttwo\\', { ...PLAIN, bold: true, color: "#ff0000" }),
      '[{"id":"text_1700000000123","type":"text","page":1,"x":12.5,"y":100,"text":"Dòng \\"một\\"\\nline\\ttwo\\\\","fontSize":16,' +
        '"color":"#ff0000","fontFamily":"Helvetica","bold":true,"italic":false,"underline":false,"renderWidth":800,"renderHeight":566}]',
    ],
    [
      "a drawing: points as drawn, reals unrounded, no text fields",
      addDrawing([], 5, 0, [{ x: 0.1, y: 2 }, { x: 1 / 3, y: -4.25 }], "#0066ff", 3),
      '[{"id":"draw_5","type":"drawing","page":0,"paths":[{"x":0.1,"y":2},{"x":0.3333333333333333,"y":-4.25}],' +
        '"color":"#0066ff","lineWidth":3,"renderWidth":800,"renderHeight":1035}]',
    ],
    [
      "a text dragged off the canvas keeps its coordinates; a page without an image gets no size",
      moveText(addText([], 9, 4, { x: 1, y: 1 }, "x", PLAIN), "text_9", -20, 1200),
      '[{"id":"text_9","type":"text","page":4,"x":-20,"y":1200,"text":"x","fontSize":16,"color":"#000000",' +
        '"fontFamily":"Helvetica","bold":false,"italic":false,"underline":false}]',
    ],
    [
      "an updated text keeps its place, position and field order",
      updateText(
        addDrawing(addText([], 1, 0, { x: 5, y: 6 }, "old", PLAIN), 2, 0, [{ x: 1, y: 1 }, { x: 2, y: 2 }], "#000000", 2),
        "text_1",
        "new",
        { fontSize: 24, color: "#9933ff", bold: false, italic: true, underline: true },
      ),
      '[{"id":"text_1","type":"text","page":0,"x":5,"y":6,"text":"new","fontSize":24,"color":"#9933ff","fontFamily":"Helvetica",' +
        '"bold":false,"italic":true,"underline":true,"renderWidth":800,"renderHeight":1035},' +
        '{"id":"draw_2","type":"drawing","page":0,"paths":[{"x":1,"y":1},{"x":2,"y":2}],"color":"#000000","lineWidth":2,' +
        '"renderWidth":800,"renderHeight":1035}]',
    ],
  ])("%s", (_, list, expected) => {
    expect(annotationsJson(list, IMAGES)).toBe(expected);
  });
});

describe("annotation list", () => {
  // page 0: text_1, draw_2; page 1: text_3; page 0 again: draw_4
  const list = addDrawing(
    addText(addDrawing(addText([], 1, 0, { x: 0, y: 0 }, "a", PLAIN), 2, 0, [{ x: 0, y: 0 }, { x: 1, y: 1 }], "#000000", 2), 3, 1, { x: 0, y: 0 }, "b", PLAIN),
    4,
    0,
    [{ x: 0, y: 0 }, { x: 2, y: 2 }],
    "#ff0000",
    5,
  );
  const ids = (entries: EditAnnotation[]) => entries.map((entry) => entry.id);

  it("undo removes the newest annotation of the page only, even after an older text moved", () => {
    const moved = moveText(list, "text_1", 50, 60);
    expect(ids(undoOnPage(moved, 0))).toEqual(["text_1", "draw_2", "text_3"]);
    expect(ids(undoOnPage(moved, 1))).toEqual(["text_1", "draw_2", "draw_4"]);
    expect(ids(undoOnPage(moved, 2))).toEqual(ids(moved));
  });

  it("clear page leaves the other pages alone; counts per page and in all", () => {
    expect(ids(clearPage(list, 0))).toEqual(["text_3"]);
    expect([countOnPage(list, 0), countOnPage(list, 1), countOnPage(list, 2), list.length]).toEqual([3, 1, 0, 4]);
    expect(ids(removeAnnotation(list, "draw_2"))).toEqual(["text_1", "text_3", "draw_4"]);
  });

  it.each<[string, string | null, string, string[]]>([
    ["a new text is added where the pop-up was opened", null, "new", ["text_1", "draw_2", "text_3", "draw_4", "text_9"]],
    ["a blank new text adds nothing", null, " \n ", ["text_1", "draw_2", "text_3", "draw_4"]],
    ["an edited text takes the text as typed", "text_1", " changed ", ["text_1", "draw_2", "text_3", "draw_4"]],
    ["an edited text emptied is removed", "text_1", "  ", ["draw_2", "text_3", "draw_4"]],
  ])("commit: %s", (_, editing, text, expected) => {
    const committed = commitText(list, editing, { x: 7, y: 8 }, text, { ...PLAIN, italic: true }, 9, 1);
    expect(ids(committed)).toEqual(expected);
    const changed = committed.find((entry) => entry.id === (editing ?? "text_9"));
    if (text.trim() !== "") expect(changed).toMatchObject({ text, italic: true, page: editing ? 0 : 1, x: editing ? 0 : 7 });
  });

  it("annotations made within one millisecond get ids of their own", () => {
    const twice = addText(addText([], 7, 0, { x: 0, y: 0 }, "a", PLAIN), 7, 0, { x: 9, y: 9 }, "b", PLAIN);
    expect(ids(twice)).toEqual(["text_7", "text_8"]);
    expect(moveText(twice, "text_8", 1, 1).map((entry) => (entry.type === "text" ? entry.x : null))).toEqual([0, 1]);
  });
});
