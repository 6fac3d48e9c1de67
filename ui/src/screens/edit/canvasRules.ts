import type { EditAnnotation, Point, TextAnnotation } from "./editAnnotations";

// The page canvas's geometry (text lines, boxes, the edit badge), its hit
// tests and its pointer rules, apart from any real canvas: measuring text is
// handed in.

/** The width of a text drawn in a canvas font. */
export type Measure = (text: string, font: string) => number;

export type EditMode = "select" | "text" | "draw";

const FAMILY_FALLBACK = ", Helvetica, Arial, sans-serif";
const LINE_SPACING = 1.2;

/** The canvas font of a text box; the hit tests measure without the style words. */
export function textFont(text: TextAnnotation, withStyle: boolean): string {
  const style = withStyle ? `${text.italic ? "italic " : ""}${text.bold ? "bold " : ""}` : "";
  return `${style}${text.fontSize}px ${text.fontFamily}${FAMILY_FALLBACK}`;
}

export function textLines(text: TextAnnotation): string[] {
  return text.text.split("\n");
}

/** The alphabetic baseline of each line: one font size below the box's top, lines 1.2 sizes apart. */
export function lineBaselines(text: TextAnnotation): number[] {
  return textLines(text).map((_, index) => text.y + index * LINE_SPACING * text.fontSize + text.fontSize);
}

export const underlineOffset = 3;

export function underlineWidth(fontSize: number): number {
  return Math.max(1, fontSize / 12);
}

/** Width (the widest line) and height of a text box in the given font. */
export function textBoxSize(text: TextAnnotation, font: string, measure: Measure): { w: number; h: number } {
  const lines = textLines(text);
  const w = Math.max(...lines.map((line) => measure(line, font)));
  return { w, h: lines.length * LINE_SPACING * text.fontSize + 0.3 * text.fontSize };
}

/** The top-left of the edit badge beside a text box of width w. */
export function badgeCorner(text: TextAnnotation, w: number): Point {
  return { x: text.x + w + 4, y: text.y - 2 };
}

function textsOfPageNewestFirst(list: readonly EditAnnotation[], page: number): TextAnnotation[] {
  return list.filter((annotation): annotation is TextAnnotation => annotation.type === "text" && annotation.page === page).reverse();
}

/** The text box under a point (its badge's place included), the newest first. */
export function hitTextBox(list: readonly EditAnnotation[], page: number, p: Point, measure: Measure): TextAnnotation | null {
  for (const text of textsOfPageNewestFirst(list, page)) {
    const { w, h } = textBoxSize(text, textFont(text, false), measure);
    if (p.x >= text.x - 5 && p.x <= text.x + w + 30 && p.y >= text.y - 5 && p.y <= text.y + h + 5) return text;
  }
  return null;
}

/** The text whose edit badge is under a point, the newest first. */
export function hitEditBadge(list: readonly EditAnnotation[], page: number, p: Point, measure: Measure): TextAnnotation | null {
  for (const text of textsOfPageNewestFirst(list, page)) {
    const { w } = textBoxSize(text, textFont(text, false), measure);
    const badge = badgeCorner(text, w);
    if (p.x >= badge.x - 2 && p.x <= badge.x + 24 && p.y >= badge.y - 2 && p.y <= badge.y + 24) return text;
  }
  return null;
}

/** What the pointer is doing on the canvas. */
export interface PointerState {
  /** The stroke being drawn. */
  stroke: Point[] | null;
  /** The text being dragged, with the offset from the pointer to its top-left. */
  drag: { id: string; dx: number; dy: number } | null;
  hovered: string | null;
}

export const POINTER_AT_REST: PointerState = { stroke: null, drag: null, hovered: null };

/** What a pointer event asks of the screen. */
export type PointerEffect =
  | { kind: "openNewText"; at: Point }
  | { kind: "openText"; text: TextAnnotation }
  | { kind: "moveText"; id: string; x: number; y: number }
  | { kind: "addDrawing"; points: Point[] };

export interface PointerStep {
  state: PointerState;
  effect?: PointerEffect;
}

export interface CanvasScene {
  mode: EditMode;
  annotations: readonly EditAnnotation[];
  page: number;
  measure: Measure;
}

export function pointerPress(state: PointerState, scene: CanvasScene, p: Point): PointerStep {
  if (scene.mode === "text") return { state, effect: { kind: "openNewText", at: p } };
  if (scene.mode === "draw") return { state: { ...state, stroke: [p] } };
  const badged = hitEditBadge(scene.annotations, scene.page, p, scene.measure);
  if (badged) return { state, effect: { kind: "openText", text: badged } };
  const boxed = hitTextBox(scene.annotations, scene.page, p, scene.measure);
  if (boxed) return { state: { ...state, drag: { id: boxed.id, dx: p.x - boxed.x, dy: p.y - boxed.y } } };
  return { state };
}

export function pointerMove(state: PointerState, scene: CanvasScene, p: Point): PointerStep {
  if (state.drag) {
    const { id, dx, dy } = state.drag;
    return { state, effect: { kind: "moveText", id, x: p.x - dx, y: p.y - dy } };
  }
  if (state.stroke && scene.mode === "draw") return { state: { ...state, stroke: [...state.stroke, p] } };
  if (scene.mode !== "draw" && !state.stroke) {
    const hovered = hitTextBox(scene.annotations, scene.page, p, scene.measure)?.id ?? null;
    return { state: hovered === state.hovered ? state : { ...state, hovered } };
  }
  return { state };
}

/** A release, or the pointer leaving the canvas: ends a drag, or adds the stroke drawn so far. */
export function pointerRelease(state: PointerState): PointerStep {
  if (state.drag) return { state: { ...state, drag: null, stroke: null } };
  const stroke = state.stroke;
  const ended = { ...state, stroke: null };
  if (stroke && stroke.length >= 2) return { state: ended, effect: { kind: "addDrawing", points: stroke } };
  return { state: stroke ? ended : state };
}

export function canvasCursor(mode: EditMode, state: PointerState): string {
  if (mode === "text") return "text";
  if (mode === "draw") return "crosshair";
  if (state.drag) return "grabbing";
  return state.hovered ? "move" : "default";
}

/** A pointer position in page units, from the canvas's displayed box and the page's size in those units. */
export function canvasPoint(
  box: { left: number; top: number; width: number; height: number },
  page: { width: number; height: number },
  clientX: number,
  clientY: number,
): Point {
  return { x: (clientX - box.left) * (page.width / box.width), y: (clientY - box.top) * (page.height / box.height) };
}
