import { describe, expect, it } from "vitest";
import {
  canvasCursor,
  canvasPoint,
  hitEditBadge,
  hitTextBox,
  lineBaselines,
  POINTER_AT_REST,
  pointerMove,
  pointerPress,
  pointerRelease,
  textFont,
  underlineWidth,
  type CanvasScene,
  type EditMode,
  type Measure,
  type PointerState,
} from "./canvasRules";
import { drawPage, type Painter } from "./drawPage";
import { addDrawing, addText, type EditAnnotation, type TextAnnotation, type TextStyle } from "./editAnnotations";

/** Half the font size per character: "abcd" at 16px is 32 wide. */
const measure: Measure = (text, font) => text.length * Number(/(\d+)px/.exec(font)![1]) * 0.5;
const PLAIN: TextStyle = { fontSize: 16, color: "#000000", bold: false, italic: false, underline: false };

function text(list: EditAnnotation[], id: string): TextAnnotation {
  return list.find((entry) => entry.id === id) as TextAnnotation;
}

describe("text geometry", () => {
  const threeLines = text(addText([], 1, 0, { x: 10, y: 100 }, "one\ntwo\nthree", PLAIN), "text_1");

  it("puts baselines one size below the top, 1.2 sizes apart", () => {
    const baselines = lineBaselines(threeLines);
    [116, 135.2, 154.4].forEach((expected, index) => expect(baselines[index]).toBeCloseTo(expected, 10));
  });

  it.each([
    [16, 16 / 12],
    [12, 1],
    [8, 1],
    [48, 4],
  ])("underline at size %d is %f wide", (size, width) => {
    expect(underlineWidth(size)).toBeCloseTo(width, 10);
  });

  it("writes the canvas font with the style words only for drawing", () => {
    const styled = text(addText([], 1, 0, { x: 0, y: 0 }, "x", { ...PLAIN, bold: true, italic: true, fontSize: 24 }), "text_1");
    expect(textFont(styled, true)).toBe("italic bold 24px Helvetica, Helvetica, Arial, sans-serif");
    expect(textFont(styled, false)).toBe("24px Helvetica, Helvetica, Arial, sans-serif");
  });

  it("draws lines, underlines 3 px lower as long as each line, and the hover frame", () => {
    const calls: string[] = [];
    const painter = new Proxy({} as Record<string, unknown>, {
      get: (target, key: string) =>
        key === "measureText"
          ? (line: string) => ({ width: measure(line, target.font as string) })
          : key in target
            ? target[key]
            : (...args: unknown[]) => calls.push(`${key}(${args.map((arg) => (typeof arg === "number" ? +arg.toFixed(3) : arg)).join(",")})`),
      set: (target, key: string, value) => {
        target[key] = value;
        if (key === "lineWidth") calls.push(`lineWidth=${+Number(value).toFixed(3)}`);
        return true;
      },
    }) as unknown as Painter;
    const list = addText([], 1, 0, { x: 10, y: 100 }, "ab\nabcd", { ...PLAIN, underline: true });
    drawPage(painter, {
      width: 800,
      height: 1000,
      image: null,
      annotations: list,
      page: 0,
      stroke: null,
      color: "#000000",
      lineWidth: 2,
      popupAnchor: null,
      marked: ["text_1"],
    });
    expect(calls).toEqual([
      "clearRect(0,0,800,1000)",
      "fillRect(0,0,800,1000)",
      "fillText(ab,10,116)",
      "setLineDash()",
      "lineWidth=1.333",
      "beginPath()",
      "moveTo(10,119)",
      "lineTo(26,119)",
      "stroke()",
      "fillText(abcd,10,135.2)",
      "setLineDash()",
      "lineWidth=1.333",
      "beginPath()",
      "moveTo(10,138.2)",
      "lineTo(42,138.2)",
      "stroke()",
      "save()",
      "setLineDash(4,3)",
      "lineWidth=1.5",
      // w 32 (the wider line), h 2 lines × 19.2 + 4.8
      "strokeRect(6,98,40,49.2)",
      "setLineDash()",
      "beginPath()",
      "roundRect(44,96,22,22,4)",
      "fill()",
      "fillText(✎,48,112)",
      "restore()",
    ]);
  });
});

describe("hit tests", () => {
  // "abcd" at 16px: 32 wide, 24 high (1 line × 19.2 + 4.8).
  const list = addText(addText([], 1, 0, { x: 100, y: 100 }, "abcd", PLAIN), 2, 0, { x: 120, y: 110 }, "abcd", { ...PLAIN, bold: true });

  it.each([
    ["inside the first only", { x: 101, y: 101 }, "text_1"],
    ["the shared area: the newer", { x: 125, y: 115 }, "text_2"],
    ["the margin left of the box", { x: 95, y: 100 }, "text_1"],
    ["the badge's place right of the box", { x: 162, y: 100 }, "text_1"],
    ["beyond the badge's place", { x: 200, y: 100 }, null],
    ["above the box", { x: 110, y: 90 }, null],
  ])("a point %s", (_, point, expected) => {
    expect(hitTextBox(list, 0, point, measure)?.id ?? null).toBe(expected);
    expect(hitTextBox(list, 1, point, measure)).toBeNull();
  });

  it("finds the edit badge right of the text's top edge", () => {
    // text_2: w 32, badge at (156, 108), hit from 154 to 180 and 106 to 132
    expect(hitEditBadge(list, 0, { x: 155, y: 107 }, measure)?.id).toBe("text_2");
    expect(hitEditBadge(list, 0, { x: 181, y: 120 }, measure)).toBeNull();
    expect(hitEditBadge(list, 0, { x: 137, y: 99 }, measure)?.id).toBe("text_1");
  });
});

describe("pointer rules", () => {
  const list = addDrawing(addText([], 1, 0, { x: 100, y: 100 }, "abcd", { ...PLAIN, color: "#ff0000", bold: true }), 2, 0, [{ x: 0, y: 0 }, { x: 500, y: 500 }], "#000000", 2);
  const scene = (mode: EditMode): CanvasScene => ({ mode, annotations: list, page: 0, measure });

  function run(mode: EditMode, events: (["press" | "move", number, number] | ["release"])[]) {
    let state: PointerState = POINTER_AT_REST;
    const effects: unknown[] = [];
    for (const event of events) {
      const next =
        event[0] === "release"
          ? pointerRelease(state)
          : (event[0] === "press" ? pointerPress : pointerMove)(state, scene(mode), { x: event[1], y: event[2] });
      state = next.state;
      if (next.effect) effects.push(next.effect);
    }
    return { state, effects };
  }

  it("draws a stroke of every move; a press without a move adds nothing", () => {
    expect(run("draw", [["press", 1, 2], ["move", 3, 4], ["move", 5, 6], ["release"]]).effects).toEqual([
      { kind: "addDrawing", points: [{ x: 1, y: 2 }, { x: 3, y: 4 }, { x: 5, y: 6 }] },
    ]);
    expect(run("draw", [["press", 1, 2], ["release"]])).toEqual({ state: POINTER_AT_REST, effects: [] });
  });

  it("opens a new text at the press in text mode, whatever lies there", () => {
    expect(run("text", [["press", 105, 105]]).effects).toEqual([{ kind: "openNewText", at: { x: 105, y: 105 } }]);
  });

  it("in select mode drags a text by where it was grabbed, beyond the canvas too", () => {
    const { state, effects } = run("select", [["press", 110, 105], ["move", 20, 15], ["move", -40, 900], ["release"]]);
    expect(effects).toEqual([
      { kind: "moveText", id: "text_1", x: 10, y: 10 },
      { kind: "moveText", id: "text_1", x: -50, y: 895 },
    ]);
    expect(state.drag).toBeNull();
  });

  it("opens a text for editing from its badge, and drawings are never hit", () => {
    const { effects } = run("select", [["press", 140, 100]]);
    expect(effects).toEqual([{ kind: "openText", text: text(list, "text_1") }]);
    expect(run("select", [["press", 250, 250], ["move", 260, 260], ["release"]]).effects).toEqual([]);
  });

  it("hovers texts outside draw mode only, and the cursor follows", () => {
    const hovering = run("select", [["move", 110, 105]]).state;
    expect(hovering.hovered).toBe("text_1");
    expect(run("select", [["move", 110, 105], ["move", 400, 400]]).state.hovered).toBeNull();
    expect(run("draw", [["move", 110, 105]]).state.hovered).toBeNull();
    const dragging = run("select", [["press", 110, 105]]).state;
    expect([
      canvasCursor("text", hovering),
      canvasCursor("draw", hovering),
      canvasCursor("select", dragging),
      canvasCursor("select", hovering),
      canvasCursor("select", POINTER_AT_REST),
    ]).toEqual(["text", "crosshair", "grabbing", "move", "default"]);
  });
});

describe("canvas points", () => {
  it("map the displayed canvas onto page-image pixels", () => {
    const shown = { left: 50, top: 20, width: 400, height: 517.5 };
    expect(canvasPoint(shown, { width: 800, height: 1035 }, 250, 278.75)).toEqual({ x: 400, y: 517.5 });
    expect(canvasPoint(shown, { width: 800, height: 1035 }, 40, 20)).toEqual({ x: -20, y: 0 });
  });
});
