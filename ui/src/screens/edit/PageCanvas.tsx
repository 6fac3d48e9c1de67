import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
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
}

/**
 * The page at its layout size, scaled down evenly when its pane is narrower;
 * pointer positions are reported in layout units. The canvas holds
 * `pixelScale` pixels per unit, so on a screen with several device pixels per
 * CSS pixel the page and its texts are drawn at the screen's resolution.
 * While a stroke is drawn, each pointer move paints only the stroke's new
 * piece; its start and its end, when it becomes a drawing, paint nothing.
 */
export function PageCanvas({ scene, pixelScale, cursor, onPress, onMove, onRelease }: PageCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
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
    <canvas
      ref={canvasRef}
      width={Math.round(scene.width * pixelScale)}
      height={Math.round(scene.height * pixelScale)}
      className="block h-auto max-w-full touch-none bg-white shadow-lg"
      style={{ width: scene.width, cursor }}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        onPress(pointAt(event));
      }}
      onPointerMove={(event) => onMove(pointAt(event))}
      onPointerUp={onRelease}
      onPointerLeave={onRelease}
    />
  );
}
