import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import { canvasPoint } from "./canvasRules";
import { drawPage, paintStrokeTail, strokeGrowth, type PageScene } from "./drawPage";
import type { Point } from "./editAnnotations";

export interface PageCanvasProps {
  scene: PageScene;
  cursor: string;
  onPress: (point: Point) => void;
  onMove: (point: Point) => void;
  /** A release, or the pointer leaving the canvas. */
  onRelease: () => void;
}

/**
 * The page at the size of its page image, scaled down evenly when its pane is
 * narrower; pointer positions are reported in page-image pixels. While a
 * stroke is drawn, each pointer move paints only the stroke's new piece.
 */
export function PageCanvas({ scene, cursor, onPress, onMove, onRelease }: PageCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const painted = useRef<PageScene | null>(null);

  useEffect(() => {
    const painter = canvasRef.current?.getContext("2d");
    if (!painter) return;
    const from = strokeGrowth(painted.current, scene);
    if (from === null) drawPage(painter, scene);
    else paintStrokeTail(painter, scene, from);
    painted.current = scene;
  }, [scene]);

  const pointAt = (event: ReactPointerEvent<HTMLCanvasElement>): Point => {
    const canvas = event.currentTarget;
    return canvasPoint(canvas.getBoundingClientRect(), canvas, event.clientX, event.clientY);
  };

  return (
    <canvas
      ref={canvasRef}
      width={scene.width}
      height={scene.height}
      className="block h-auto max-w-full touch-none bg-white shadow-lg"
      style={{ cursor }}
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
