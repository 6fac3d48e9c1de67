// The page editor's annotations: text boxes and free-hand strokes in pixels
// of the page image (origin at its top-left, y downwards), the operations on
// their list, and the JSON text that carries them to apply_pdf_edits.

export interface Point {
  x: number;
  y: number;
}

export interface TextStyle {
  fontSize: number;
  color: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

export interface TextAnnotation extends TextStyle {
  id: string;
  type: "text";
  /** 0-based index of the page image. */
  page: number;
  /** Top-left corner of the text box. */
  x: number;
  y: number;
  text: string;
  fontFamily: "Helvetica";
}

export interface DrawingAnnotation {
  id: string;
  type: "drawing";
  page: number;
  paths: Point[];
  color: string;
  lineWidth: number;
}

export type EditAnnotation = TextAnnotation | DrawingAnnotation;

export const EDIT_COLORS = ["#000000", "#ff0000", "#0066ff", "#00aa44", "#ff8800", "#9933ff", "#ffffff"] as const;
export const EDIT_FONT_SIZES = [12, 14, 16, 20, 24, 32, 48] as const;
export const EDIT_LINE_WIDTHS = [1, 2, 3, 5, 8] as const;

/**
 * "text_" or "draw_" and the milliseconds of creation. Ids name annotations
 * for editing, moving and removing, so two made within one millisecond must
 * not share one: the later takes the next free number.
 */
function freshId(prefix: "text_" | "draw_", now: number, list: readonly EditAnnotation[]): string {
  let stamp = now;
  while (list.some((annotation) => annotation.id === `${prefix}${stamp}`)) stamp += 1;
  return `${prefix}${stamp}`;
}

/** A new text box on `page` with its top-left at `at`, appended to the list. */
export function addText(
  list: readonly EditAnnotation[],
  now: number,
  page: number,
  at: Point,
  text: string,
  style: TextStyle,
): EditAnnotation[] {
  const annotation: TextAnnotation = {
    id: freshId("text_", now, list),
    type: "text",
    page,
    x: at.x,
    y: at.y,
    text,
    fontSize: style.fontSize,
    color: style.color,
    fontFamily: "Helvetica",
    bold: style.bold,
    italic: style.italic,
    underline: style.underline,
  };
  return [...list, annotation];
}

/** A new stroke on `page`, appended to the list. */
export function addDrawing(
  list: readonly EditAnnotation[],
  now: number,
  page: number,
  points: Point[],
  color: string,
  lineWidth: number,
): EditAnnotation[] {
  const annotation: DrawingAnnotation = { id: freshId("draw_", now, list), type: "drawing", page, paths: points, color, lineWidth };
  return [...list, annotation];
}

/** New text and style for a text box; its place in the list, page, position and family stay. */
export function updateText(list: readonly EditAnnotation[], id: string, text: string, style: TextStyle): EditAnnotation[] {
  return list.map((annotation) =>
    annotation.id === id && annotation.type === "text"
      ? { ...annotation, text, fontSize: style.fontSize, color: style.color, bold: style.bold, italic: style.italic, underline: style.underline }
      : annotation,
  );
}

/**
 * The list after the text pop-up is committed: a text that is not blank
 * changes the edited text box (kept as typed) or adds one at the anchor; a
 * blank text removes the edited box, or adds nothing.
 */
export function commitText(
  list: readonly EditAnnotation[],
  editing: string | null,
  anchor: Point,
  text: string,
  style: TextStyle,
  now: number,
  page: number,
): EditAnnotation[] {
  if (text.trim() !== "") return editing !== null ? updateText(list, editing, text, style) : addText(list, now, page, anchor, text, style);
  return editing !== null ? removeAnnotation(list, editing) : [...list];
}

export function removeAnnotation(list: readonly EditAnnotation[], id: string): EditAnnotation[] {
  return list.filter((annotation) => annotation.id !== id);
}

export function moveText(list: readonly EditAnnotation[], id: string, x: number, y: number): EditAnnotation[] {
  return list.map((annotation) => (annotation.id === id && annotation.type === "text" ? { ...annotation, x, y } : annotation));
}

/** Removes the annotation made last on `page`; the list is unchanged when the page has none. */
export function undoOnPage(list: readonly EditAnnotation[], page: number): EditAnnotation[] {
  const index = list.findLastIndex((annotation) => annotation.page === page);
  return index < 0 ? [...list] : [...list.slice(0, index), ...list.slice(index + 1)];
}

export function clearPage(list: readonly EditAnnotation[], page: number): EditAnnotation[] {
  return list.filter((annotation) => annotation.page !== page);
}

export function countOnPage(list: readonly EditAnnotation[], page: number): number {
  return list.filter((annotation) => annotation.page === page).length;
}

/**
 * The list as the command's `annotationsJson`: compact JSON, fields in their
 * fixed order, each annotation followed by the size of its page's image
 * (`renderWidth`, `renderHeight`), which the command scales from.
 */
export function annotationsJson(
  list: readonly EditAnnotation[],
  pageImages: readonly ({ width: number; height: number } | undefined)[],
): string {
  return JSON.stringify(
    list.map((annotation) => {
      const image = pageImages[annotation.page];
      const size = image ? { renderWidth: image.width, renderHeight: image.height } : {};
      if (annotation.type === "text") {
        const { id, type, page, x, y, text, fontSize, color, fontFamily, bold, italic, underline } = annotation;
        return { id, type, page, x, y, text, fontSize, color, fontFamily, bold, italic, underline, ...size };
      }
      const { id, type, page, paths, color, lineWidth } = annotation;
      return { id, type, page, paths: paths.map(({ x, y }) => ({ x, y })), color, lineWidth, ...size };
    }),
  );
}
