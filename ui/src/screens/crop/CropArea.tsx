import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import type { CropRect } from "../../services/pdfService";
import { dragCrop, fractionIn, RESIZE_HANDLES, type CropHandle } from "./cropRules";

export interface CropAreaProps {
  src: string;
  alt: string;
  crop: CropRect;
  onChange: (crop: CropRect) => void;
}

const percent = (fraction: number) => `${fraction * 100}%`;

/**
 * The page image with the crop rectangle over it: the area outside is
 * darkened, the body moves the rectangle and eight handles resize it. Once a
 * drag has started, the pointer is followed on the whole window, so it may
 * leave the image.
 */
export function CropArea({ src, alt, crop, onChange }: CropAreaProps) {
  const imageRef = useRef<HTMLImageElement>(null);
  const endDrag = useRef<(() => void) | null>(null);

  // A drag still under way when the area goes away stops listening.
  useEffect(() => () => endDrag.current?.(), []);

  const startDrag = (handle: CropHandle) => (event: ReactPointerEvent) => {
    event.stopPropagation();
    event.preventDefault();
    const image = imageRef.current;
    if (!image || event.button !== 0) return;
    endDrag.current?.();
    const press = fractionIn(image.getBoundingClientRect(), event.clientX, event.clientY);
    const atPress = crop;
    const move = (moveEvent: PointerEvent) => {
      const now = fractionIn(image.getBoundingClientRect(), moveEvent.clientX, moveEvent.clientY);
      onChange(dragCrop(handle, atPress, now.x - press.x, now.y - press.y));
    };
    const release = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
      endDrag.current = null;
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
    endDrag.current = release;
  };

  return (
    <div className="relative touch-none select-none">
      <img ref={imageRef} src={src} alt={alt} draggable={false} className="block w-full rounded-lg" />
      <div className="pointer-events-none absolute inset-0 overflow-hidden rounded-lg">
        <div
          onPointerDown={startDrag("move")}
          className="pointer-events-auto absolute cursor-move border-2 border-accent shadow-[0_0_0_9999px_rgba(0,0,0,0.45)]"
          style={{ left: percent(crop.x), top: percent(crop.y), width: percent(crop.width), height: percent(crop.height) }}
        />
      </div>
      {RESIZE_HANDLES.map(({ handle, left, top, cursor }) => (
        <div
          key={handle}
          onPointerDown={startDrag(handle)}
          className="absolute size-3 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white bg-accent"
          style={{ left: percent(crop.x + crop.width * left), top: percent(crop.y + crop.height * top), cursor }}
        />
      ))}
    </div>
  );
}
