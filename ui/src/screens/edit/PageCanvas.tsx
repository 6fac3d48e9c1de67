import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type Ref } from "react";
import { PAGE_MIDDLE, pointAfterKey } from "../../components/arrowKeys";
import { KeyHint, KeyMark } from "../../components/KeyMark";
import { canvasPoint } from "./canvasRules";
import { drawPage, paintStrokeTail, shownAlready, strokeGrowth, type PageScene } from "./drawPage";
import type { Point } from "./editAnnotations";

export interface PageCanvasProps {
  /** The page and its annotations, in page-layout units (CSS pixels at the page's own size). */
  scene: PageScene;
  /** Canvas pixels per unit: the page image's pixels per unit, so that it is drawn pixel for pixel. */
  pixelScale: number;
  cursor: string;
  onPress: (point: Point) => void;
  onMove: (point: Point) => void;
  /** A release, or the pointer leaving the canvas. */
  onRelease: () => void;
  /** Enter on the focused page: what a press and release at the keys' mark would do. */
  onKeyPlace: (point: Point) => void;
  /** How the keys work the page, shown while it has the focus. */
  keyHint: string;
  canvasRef?: Ref<HTMLCanvasElement>;
}

/**
 * The page at its layout size, scaled down evenly when its pane is narrower;
 * pointer positions are reported in layout units. The canvas holds
 * `pixelScale` pixels per unit, so on a screen with several device pixels per
 * CSS pixel the page and its texts are drawn at the screen's resolution.
 * While a stroke is drawn, each pointer move paints only the stroke's new
 * piece; its start and its end, when it becomes a drawing, paint nothing.
 *
 * With the keys the page is one stop: while it has the focus a cross marks
 * a point of the page, the arrows move it (Shift in larger steps) and Enter
 * acts there as a click would (a new text in the mode "text").
 */
export function PageCanvas({ scene, pixelScale, cursor, onPress, onMove, onRelease, onKeyPlace, keyHint, canvasRef: outerRef }: PageCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [keyMark, setKeyMark] = useState(PAGE_MIDDLE);
  const [focused, setFocused] = useState(false);
  const bothRefs = (canvas: HTMLCanvasElement | null) => {
    canvasRef.current = canvas;
    if (typeof outerRef === "function") outerRef(canvas);
    else if (outerRef) outerRef.current = canvas;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLCanvasElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onKeyPlace({ x: keyMark.x * scene.width, y: keyMark.y * scene.height });
      return;
    }
    const moved = pointAfterKey(keyMark, event.key, event.shiftKey);
    if (!moved) return;
    event.preventDefault(); // the arrows would scroll the pane
    setKeyMark(moved);
  };
  const painted = useRef<{ scene: PageScene; pixelScale: number } | null>(null);

  useEffect(() => {
    const painter = canvasRef.current?.getContext("2d");
    if (!painter) return;
    painter.setTransform(pixelScale, 0, 0, pixelScale, 0, 0);
    // A new pixel scale resizes the canvas, which empties it.
    const last = painted.current?.pixelScale === pixelScale ? painted.current.scene : null;
    const from = strokeGrowth(last, scene);
    if (from !== null) paintStrokeTail(painter, scene, from);
    else if (!shownAlready(last, scene)) drawPage(painter, scene);
    painted.current = { scene, pixelScale };
  }, [scene, pixelScale]);

  const pointAt = (event: ReactPointerEvent<HTMLCanvasElement>): Point => {
    const canvas = event.currentTarget;
    return canvasPoint(canvas.getBoundingClientRect(), scene, event.clientX, event.clientY);
  };

  return (
    <div className="relative">
      <canvas
        ref={bothRefs}
        tabIndex={0}
        aria-label={`Page ${scene.page + 1}`}
        aria-description={keyHint}
        aria-keyshortcuts="ArrowLeft ArrowRight ArrowUp ArrowDown Enter"
        width={Math.round(scene.width * pixelScale)}
        height={Math.round(scene.height * pixelScale)}
        className="block h-auto max-w-full touch-none bg-white shadow-lg outline-none focus-visible:ring-2 focus-visible:ring-accent"
        style={{ width: scene.width, cursor }}
        onKeyDown={onKeyDown}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          onPress(pointAt(event));
        }}
        onPointerMove={(event) => onMove(pointAt(event))}
        onPointerUp={onRelease}
        onPointerLeave={onRelease}
      />
      {focused && (
        <>
          <KeyMark at={keyMark} />
          <KeyHint text={keyHint} />
        </>
      )}
    </div>
  );
}
