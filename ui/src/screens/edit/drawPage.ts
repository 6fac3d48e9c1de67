import {
  badgeCorner,
  lineBaselines,
  textBoxSize,
  textFont,
  textLines,
  underlineOffset,
  underlineWidth,
  type Measure,
} from "./canvasRules";
import type { EditAnnotation, Point, TextAnnotation } from "./editAnnotations";

// Paints one page of the editor: the page image, its annotations, the stroke
// in progress and the crosshair of an open text pop-up.

/** The part of a 2D canvas context the editor paints with. */
export type Painter = Pick<
  CanvasRenderingContext2D,
  | "clearRect"
  | "drawImage"
  | "fillRect"
  | "fillText"
  | "measureText"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "stroke"
  | "strokeRect"
  | "roundRect"
  | "fill"
  | "setLineDash"
  | "save"
  | "restore"
> & {
  fillStyle: CanvasRenderingContext2D["fillStyle"];
  strokeStyle: CanvasRenderingContext2D["strokeStyle"];
  lineWidth: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  font: string;
  textBaseline: CanvasTextBaseline;
};

export interface PageScene {
  width: number;
  height: number;
  /** The decoded page image; null paints the page white until it has decoded. */
  image: CanvasImageSource | null;
  annotations: readonly EditAnnotation[];
  page: number;
  stroke: Point[] | null;
  color: string;
  lineWidth: number;
  /** Where the text pop-up was opened; null while it is closed. */
  popupAnchor: Point | null;
  /** Texts shown with the dashed frame and edit badge (hovered or dragged). */
  marked: readonly string[];
}

const MARK_COLOR = "#3b82f6";

function measureWith(painter: Painter): Measure {
  return (text, font) => {
    painter.font = font;
    return painter.measureText(text).width;
  };
}

function polyline(painter: Painter, points: readonly Point[], color: string, width: number) {
  painter.strokeStyle = color;
  painter.lineWidth = width;
  painter.lineCap = "round";
  painter.lineJoin = "round";
  painter.setLineDash([]);
  painter.beginPath();
  painter.moveTo(points[0].x, points[0].y);
  for (const point of points.slice(1)) painter.lineTo(point.x, point.y);
  painter.stroke();
}

function paintText(painter: Painter, text: TextAnnotation, marked: boolean) {
  const font = textFont(text, true);
  const measure = measureWith(painter);
  const baselines = lineBaselines(text);
  painter.textBaseline = "alphabetic";
  textLines(text).forEach((line, index) => {
    painter.font = font;
    painter.fillStyle = text.color;
    painter.fillText(line, text.x, baselines[index]);
    if (text.underline) {
      const y = baselines[index] + underlineOffset;
      painter.setLineDash([]);
      painter.strokeStyle = text.color;
      painter.lineWidth = underlineWidth(text.fontSize);
      painter.beginPath();
      painter.moveTo(text.x, y);
      painter.lineTo(text.x + measure(line, font), y);
      painter.stroke();
    }
  });
  if (!marked) return;
  const { w, h } = textBoxSize(text, font, measure);
  painter.save();
  painter.setLineDash([4, 3]);
  painter.strokeStyle = MARK_COLOR;
  painter.lineWidth = 1.5;
  painter.strokeRect(text.x - 4, text.y - 2, w + 8, h + 6);
  painter.setLineDash([]);
  const badge = badgeCorner(text, w);
  painter.fillStyle = MARK_COLOR;
  painter.beginPath();
  painter.roundRect(badge.x - 2, badge.y - 2, 22, 22, 4);
  painter.fill();
  painter.fillStyle = "#ffffff";
  painter.font = "bold 13px sans-serif";
  painter.fillText("✎", badge.x + 2, badge.y + 14);
  painter.restore();
}

export function drawPage(painter: Painter, scene: PageScene): void {
  painter.clearRect(0, 0, scene.width, scene.height);
  if (scene.image) {
    painter.drawImage(scene.image, 0, 0, scene.width, scene.height);
  } else {
    painter.fillStyle = "#ffffff";
    painter.fillRect(0, 0, scene.width, scene.height);
  }
  for (const annotation of scene.annotations) {
    if (annotation.page !== scene.page) continue;
    if (annotation.type === "text") paintText(painter, annotation, scene.marked.includes(annotation.id));
    else if (annotation.paths.length >= 2) polyline(painter, annotation.paths, annotation.color, annotation.lineWidth);
  }
  if (scene.stroke && scene.stroke.length >= 2) polyline(painter, scene.stroke, scene.color, scene.lineWidth);
  if (scene.popupAnchor) {
    const { x, y } = scene.popupAnchor;
    painter.save();
    painter.setLineDash([4, 4]);
    painter.strokeStyle = scene.color;
    painter.lineWidth = 1;
    painter.beginPath();
    painter.moveTo(x - 15, y);
    painter.lineTo(x + 15, y);
    painter.moveTo(x, y - 15);
    painter.lineTo(x, y + 15);
    painter.stroke();
    painter.restore();
  }
}

/** Measures texts as the canvas draws them, for the hit tests. */
export function canvasMeasure(): Measure {
  const context = document.createElement("canvas").getContext("2d");
  if (!context) return (text, font) => text.length * (parseFloat(font.replace(/^\D*/, "")) || 16) * 0.5;
  return measureWith(context);
}

/**
 * When `next` differs from the scene last painted only by points added to
 * the stroke in progress, the index of the first new point (the canvas then
 * paints just the new piece of the stroke); null when the page must be
 * painted again.
 */
export function strokeGrowth(last: PageScene | null, next: PageScene): number | null {
  if (!last || !last.stroke || !next.stroke) return null;
  if (!sameBackdrop(last, next) || last.annotations !== next.annotations) return null;
  const drawn = last.stroke.length;
  // The stroke only grows by appending: its earlier points are the very same objects.
  if (next.stroke.length <= drawn || next.stroke[drawn - 1] !== last.stroke[drawn - 1] || next.stroke[0] !== last.stroke[0])
    return null;
  return drawn;
}

/** Everything but the annotations and the stroke in progress is the same. */
function sameBackdrop(last: PageScene, next: PageScene): boolean {
  return (
    last.width === next.width &&
    last.height === next.height &&
    last.image === next.image &&
    last.page === next.page &&
    last.color === next.color &&
    last.lineWidth === next.lineWidth &&
    last.popupAnchor === next.popupAnchor &&
    last.marked.join("\n") === next.marked.join("\n")
  );
}

/** The stroke in progress as the canvas shows it: a single point draws nothing. */
function strokeShown(scene: PageScene): readonly Point[] | null {
  return scene.stroke && scene.stroke.length >= 2 ? scene.stroke : null;
}

const samePoints = (a: readonly Point[], b: readonly Point[]) => a.length === b.length && a.every((point, i) => point === b[i]);

/**
 * True when the canvas, having painted `last`, already shows `next`: the
 * screen rendered again for something the page does not show (a page image
 * of the strip arrived), a stroke has just begun (its one point draws
 * nothing), or a finished stroke has become a drawing of the same points,
 * colour and width at the end of the list. Painting the whole page again
 * would change no pixel, and on a large page it takes longer than a frame.
 */
export function shownAlready(last: PageScene | null, next: PageScene): boolean {
  if (!last || !sameBackdrop(last, next)) return false;
  const finished = strokeShown(last);
  const drawing = strokeShown(next);
  if (drawing !== null) return finished !== null && last.annotations === next.annotations && samePoints(finished, drawing);
  if (finished === null) return last.annotations === next.annotations;
  const before = last.annotations;
  const after = next.annotations;
  const added = after.at(-1);
  return (
    after.length === before.length + 1 &&
    before.every((annotation, i) => annotation === after[i]) &&
    added?.type === "drawing" &&
    added.page === next.page &&
    added.color === last.color &&
    added.lineWidth === last.lineWidth &&
    samePoints(added.paths, finished)
  );
}

/**
 * Paints the piece of the stroke in progress from point `from` on, joined to
 * the point before it; with round caps the pieces join as one polyline would.
 */
export function paintStrokeTail(painter: Painter, scene: PageScene, from: number): void {
  const stroke = scene.stroke;
  if (!stroke || stroke.length < 2) return;
  polyline(painter, stroke.slice(Math.max(0, from - 1)), scene.color, scene.lineWidth);
}
