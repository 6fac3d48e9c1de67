import { FileText, RotateCw, Scissors, Trash2, type LucideIcon } from "lucide-react";
import { useRef, useState, type PointerEvent } from "react";
import type { PageThumbnail } from "../services/pdfService";
import { AT_REST, droppedOrder, movedFarEnough, type DragState } from "./pageGridRules";

export type PageGridMode = "select" | "reorder" | "split";
export type SelectColor = "accent" | "danger";

export interface PageGridProps {
  thumbnails: PageThumbnail[];
  loading?: boolean;
  mode: PageGridMode;
  selectedPages?: ReadonlySet<number>;
  onTogglePage?: (page: number) => void;
  onReorder?: (order: number[]) => void;
  onRotatePage?: (page: number) => void;
  onDeletePage?: (page: number) => void;
  splitPoints?: ReadonlySet<number>;
  onToggleSplit?: (page: number) => void;
  selectColor?: SelectColor;
}

const NOTHING: ReadonlySet<number> = new Set();
const SKELETON_CARDS = 6;

/** A press on a card that may become a drag once the pointer travels. */
interface Press {
  index: number;
  pointerId: number;
  x: number;
  y: number;
}

/** The index of the card under a point of the window, if any. */
function cardIndexAt(x: number, y: number): number | null {
  const card = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-card-index]");
  return card ? Number(card.dataset.cardIndex) : null;
}

/**
 * The page cards of the page screens. In "select" mode a click toggles a
 * card; in "reorder" mode cards are dragged and dropped (with the pointer:
 * the web view's own drag and drop does not reach the page reliably) and
 * offer rotate and delete actions; in "split" mode a cut can be set between
 * neighbouring cards. Every change goes to the parent through the callbacks.
 */
export function PageGrid({
  thumbnails,
  loading = false,
  mode,
  selectedPages = NOTHING,
  onTogglePage,
  onReorder,
  onRotatePage,
  onDeletePage,
  splitPoints = NOTHING,
  onToggleSplit,
  selectColor = "accent",
}: PageGridProps) {
  const [drag, setDrag] = useState<DragState>(AT_REST);
  // The dragged index outside the render state, so that a drop sees the
  // drag start even before a new render.
  const draggedCopy = useRef<number | null>(null);
  const press = useRef<Press | null>(null);

  if (loading) {
    return (
      <div className="thumb-grid" aria-busy="true">
        {Array.from({ length: SKELETON_CARDS }, (_, index) => (
          <div key={index} className="thumb-card thumb-skeleton">
            <div className="thumb-img-placeholder shimmer" />
            <div className="thumb-badge-placeholder shimmer" />
          </div>
        ))}
      </div>
    );
  }
  if (thumbnails.length === 0) return null;

  const reorder = mode === "reorder";

  const dragStart = (index: number) => {
    draggedCopy.current = index;
    setDrag({ dragged: index, over: null });
  };
  const dragOver = (index: number | null) => setDrag((state) => (state.over === index ? state : { ...state, over: index }));
  const dragEnd = () => {
    draggedCopy.current = null;
    press.current = null;
    setDrag(AT_REST);
  };
  const drop = (index: number) => {
    const order = droppedOrder(
      thumbnails.map((card) => card.page),
      draggedCopy.current,
      index,
    );
    if (order) onReorder?.(order);
    dragEnd();
  };

  const pointerDown = (event: PointerEvent<HTMLDivElement>, index: number) => {
    if (!reorder || event.button !== 0 || (event.target as Element).closest("button")) return;
    event.preventDefault(); // no text selection while dragging
    press.current = { index, pointerId: event.pointerId, x: event.clientX, y: event.clientY };
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const pointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const pressed = press.current;
    if (!pressed || pressed.pointerId !== event.pointerId) return;
    if (draggedCopy.current === null) {
      if (!movedFarEnough(event.clientX - pressed.x, event.clientY - pressed.y)) return;
      dragStart(pressed.index);
    }
    dragOver(cardIndexAt(event.clientX, event.clientY));
  };
  const pointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const pressed = press.current;
    if (!pressed || pressed.pointerId !== event.pointerId) return;
    const target = draggedCopy.current === null ? null : cardIndexAt(event.clientX, event.clientY);
    if (target === null) dragEnd();
    else drop(target);
  };
  const pointerCancel = () => {
    if (press.current) dragEnd();
  };

  return (
    <div className="thumb-grid">
      {thumbnails.map((card, index) => {
        const selected = selectedPages.has(card.page);
        const classes = ["thumb-card"];
        if (selected) classes.push("thumb-selected", `thumb-selected--${selectColor}`);
        if (drag.dragged === index) classes.push("thumb-dragging");
        if (drag.over === index && drag.dragged !== null) classes.push("thumb-dragover");
        if (reorder) classes.push("thumb-draggable");
        const splitActive = splitPoints.has(card.page);
        return (
          <div key={card.page} className="thumb-wrapper" data-page={card.page} data-index={index}>
            <div
              className={classes.join(" ")}
              data-card-index={index}
              aria-pressed={mode === "select" ? selected : undefined}
              onClick={() => mode === "select" && onTogglePage?.(card.page)}
              onPointerDown={(event) => pointerDown(event, index)}
              onPointerMove={pointerMove}
              onPointerUp={pointerUp}
              onPointerCancel={pointerCancel}
              onLostPointerCapture={pointerCancel}
            >
              <div className="thumb-img-wrap">
                {card.base64 ? (
                  <img
                    className="thumb-img"
                    draggable={false}
                    src={`data:image/png;base64,${card.base64}`}
                    alt={`Page ${card.page}`}
                  />
                ) : (
                  <div className="thumb-img-fallback">
                    <FileText size={28} strokeWidth={1.5} />
                  </div>
                )}
                {mode === "select" && selected && (
                  <span className={`thumb-check thumb-check--${selectColor}`}>✓</span>
                )}
                {reorder && (onRotatePage || onDeletePage) && (
                  <div className="thumb-actions">
                    {onRotatePage && (
                      <CardAction label="Rotate 90°" icon={RotateCw} onClick={() => onRotatePage(card.page)} />
                    )}
                    {onDeletePage && (
                      <CardAction label="Delete page" icon={Trash2} danger onClick={() => onDeletePage(card.page)} />
                    )}
                  </div>
                )}
              </div>
              <div className="thumb-badge">{card.page}</div>
            </div>
            {mode === "split" && index < thumbnails.length - 1 && (
              <button
                type="button"
                className={`thumb-split-line${splitActive ? " thumb-split-active" : ""}`}
                title={splitActive ? "Remove split point" : "Split after this page"}
                aria-label={splitActive ? "Remove split point" : "Split after this page"}
                aria-pressed={splitActive}
                onClick={() => onToggleSplit?.(card.page)}
              >
                <Scissors size={14} />
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}

/** A card's action button; its click does not reach the card. */
function CardAction({
  label,
  icon: Icon,
  danger,
  onClick,
}: {
  label: string;
  icon: LucideIcon;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`thumb-action-btn${danger ? " thumb-action-btn--danger" : ""}`}
      title={label}
      aria-label={label}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      <Icon size={13} />
    </button>
  );
}
