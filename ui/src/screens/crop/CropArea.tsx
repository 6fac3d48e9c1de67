import { useEffect, useRef, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type Ref } from "react";
import type { CropRect } from "../../services/pdfService";
import { cropAfterKey, dragCrop, edgePercent, fractionIn, RESIZE_HANDLES, type CropHandle } from "./cropRules";

/** What the keyboard's stops on the rectangle are called: the area and its four edges. */
export interface CropKeyLabels {
  area: string;
  t: string;
  r: string;
  b: string;
  l: string;
}

export interface CropAreaProps {
  src: string;
  alt: string;
  crop: CropRect;
  onChange: (crop: CropRect) => void;
  labels: CropKeyLabels;
  /** The rectangle's area, the first stop of the keys. */
  areaRef?: Ref<HTMLDivElement>;
}

const percent = (fraction: number) => `${fraction * 100}%`;
const EDGES = new Set<CropHandle>(["t", "r", "b", "l"]);
const FOCUS_RING = "outline-none focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent";

/**
 * The page image with the crop rectangle over it: the area outside is
 * darkened, the body moves the rectangle and eight handles resize it. Once a
 * drag has started, the pointer is followed on the whole window, so it may
 * leave the image. With the keys, the area and each edge are stops of their
 * own, moved with the arrows (Shift for larger steps).
 */
export function CropArea({ src, alt, crop, onChange, labels, areaRef }: CropAreaProps) {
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

  const keyMove = (handle: CropHandle) => (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const moved = cropAfterKey(handle, crop, event.key, event.shiftKey);
    if (!moved) return;
    event.preventDefault(); // the arrows would scroll the screen
    onChange(moved);
  };

  return (
    <div className="relative touch-none select-none">
      <img ref={imageRef} src={src} alt={alt} draggable={false} className="block w-full rounded-lg" />
      <div className="pointer-events-none absolute inset-0 overflow-hidden rounded-lg">
        <div
          ref={areaRef}
          tabIndex={0}
          role="group"
          aria-label={labels.area}
          aria-keyshortcuts="ArrowLeft ArrowRight ArrowUp ArrowDown"
          onPointerDown={startDrag("move")}
          onKeyDown={keyMove("move")}
          className="pointer-events-auto absolute cursor-move border-2 border-accent shadow-[0_0_0_9999px_rgba(0,0,0,0.45)] outline-none focus-visible:border-4 focus-visible:border-dashed"
          style={{ left: percent(crop.x), top: percent(crop.y), width: percent(crop.width), height: percent(crop.height) }}
        />
      </div>
      {RESIZE_HANDLES.map(({ handle, left, top, cursor }) => {
        const edge = EDGES.has(handle);
        return (
          <div
            key={handle}
            onPointerDown={startDrag(handle)}
            {...(edge && {
              tabIndex: 0,
              role: "slider",
              "aria-label": labels[handle as keyof CropKeyLabels],
              "aria-orientation": handle === "l" || handle === "r" ? "horizontal" : "vertical",
              "aria-valuemin": 0,
              "aria-valuemax": 100,
              "aria-valuenow": edgePercent(handle, crop),
              "aria-valuetext": `${edgePercent(handle, crop)} %`,
              onKeyDown: keyMove(handle),
            })}
            className={`absolute size-3 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white bg-accent ${
              edge ? `${FOCUS_RING} focus-visible:size-4` : ""
            }`}
            style={{ left: percent(crop.x + crop.width * left), top: percent(crop.y + crop.height * top), cursor }}
          />
        );
      })}
    </div>
  );
}
