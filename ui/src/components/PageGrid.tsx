import { FileText, RotateCw, Scissors, Trash2, type LucideIcon } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { PageThumbnail } from "../services/pdfService";
import type { GridImages } from "./resizableImages";
import {
  AT_REST,
  cardIndexAfterKey,
  cardLayout,
  droppedOrder,
  fitsUnscrolled,
  GRID_LAYOUT,
  movedFarEnough,
  PAGE_SHAPE,
  type DragState,
} from "./pageGridRules";
import { useSourceVersion } from "./usePageSource";
import { useVirtualRows } from "./useVirtualRows";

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
  /** Where the cards' images come from as they come into view; without it, each card's own `base64`. */
  images?: GridImages | null;
}

const NOTHING: ReadonlySet<number> = new Set();
const SKELETON_CARDS = 6;
const { gap: GAP, padding: PADDING, splitLineWidth: SPLIT_LINE_WIDTH } = GRID_LAYOUT;
/** Rows drawn above and below the ones in view. */
const OVERSCAN_ROWS = 2;
/** How near the box's edge (px) a dragged card scrolls the grid, and how far per move. */
const EDGE = 48;
const EDGE_SCROLL = 24;
/**
 * The grid scrolls in a box of its own, so the controls below it stay
 * within reach however long the document is.
 */
const BOX_MAX_HEIGHT = "max(20rem, calc(100vh - 18rem))";

/**
 * The page cards of the page screens. In "select" mode a click toggles a
 * card; in "reorder" mode cards are dragged and dropped (with the pointer:
 * the web view's own drag and drop does not reach the page reliably) and
 * offer rotate and delete actions; in "split" mode a cut can be set between
 * neighbouring cards. Every change goes to the parent through the callbacks.
 *
 * With the keys: one card at a time is in the Tab order (with its own
 * buttons); the arrows, Home and End move between cards, Enter and Space
 * do what a click does, Delete deletes the card where the grid deletes,
 * and Ctrl with an arrow moves the card in "reorder" mode.
 */
export function PageGrid(props: PageGridProps) {
  if (props.loading) {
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
  if (props.thumbnails.length === 0) return null;
  return <CardGrid {...props} />;
}

/** A press on a card that may become a drag once the pointer travels. */
interface Press {
  index: number;
  pointerId: number;
  x: number;
  y: number;
}

/** The page of the card under a point of the window, if any. */
function cardPageAt(x: number, y: number): number | null {
  const card = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-card-page]");
  return card ? Number(card.dataset.cardPage) : null;
}

/** Where the card of `page` is in the list now; null for none. */
function indexOfPage(cards: readonly PageThumbnail[], page: number | null): number | null {
  if (page === null) return null;
  const index = cards.findIndex((card) => card.page === page);
  return index < 0 ? null : index;
}

/**
 * What every card calls; one object for the grid's life. Cards know their
 * page, not their place in the list: deleting or moving one card then
 * renders that card again, not every card after it.
 */
interface CardHandlers {
  toggle(page: number): void;
  rotate(page: number): void;
  remove(page: number): void;
  split(page: number): void;
  pointerDown(event: PointerEvent<HTMLDivElement>, page: number): void;
  keyDown(event: KeyboardEvent<HTMLDivElement>, page: number): void;
  focused(page: number): void;
}

/**
 * The cards in a scrolling box that holds only the rows in view: a long
 * document keeps a few dozen cards in the page, not thousands.
 */
function CardGrid({
  thumbnails,
  mode,
  selectedPages = NOTHING,
  onTogglePage,
  onReorder,
  onRotatePage,
  onDeletePage,
  splitPoints = NOTHING,
  onToggleSplit,
  selectColor = "accent",
  images,
}: PageGridProps) {
  const [drag, setDrag] = useState<DragState>(AT_REST);
  // The dragged index outside the render state, so that a drop sees the
  // drag start even before a new render.
  const draggedCopy = useRef<number | null>(null);
  const press = useRef<Press | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  useSourceVersion(images);
  // The card in the Tab order, and whether the keys want it focused once it is drawn.
  const [active, setActive] = useState(0);
  const focusWanted = useRef(false);

  // The latest properties, for the handlers that live as long as the grid.
  const latest = useRef({ thumbnails, mode, onTogglePage, onReorder, onRotatePage, onDeletePage, onToggleSplit, columns: 1 });
  const indexOf = (page: number | null) => indexOfPage(latest.current.thumbnails, page);

  const handlers = useMemo<CardHandlers>(
    () => ({
      toggle: (page) => {
        if (latest.current.mode === "select") latest.current.onTogglePage?.(page);
      },
      rotate: (page) => latest.current.onRotatePage?.(page),
      remove: (page) => {
        // The focused card goes: its place passes to the card that follows.
        if (box.current?.contains(document.activeElement)) focusWanted.current = true;
        latest.current.onDeletePage?.(page);
      },
      split: (page) => latest.current.onToggleSplit?.(page),
      pointerDown: (event, page) => {
        const index = indexOf(page);
        if (latest.current.mode !== "reorder" || event.button !== 0 || (event.target as Element).closest("button") || index === null) return;
        event.preventDefault(); // no text selection while dragging
        press.current = { index, pointerId: event.pointerId, x: event.clientX, y: event.clientY };
        // The box follows the pointer: the pressed card may scroll out of the page during the drag.
        box.current?.setPointerCapture(event.pointerId);
      },
      keyDown: (event, page) => {
        if (event.target !== event.currentTarget || event.altKey || event.metaKey) return;
        const index = indexOf(page);
        if (index === null) return;
        const { thumbnails: cards, mode: current, columns: perRow, onDeletePage: remove, onReorder: reorder } = latest.current;
        const goTo = (target: number) => {
          focusWanted.current = true;
          setActive(target);
        };
        if ((event.key === "Enter" || event.key === " ") && !event.ctrlKey) {
          event.preventDefault(); // Space would scroll the box
          if (current === "select") latest.current.onTogglePage?.(page);
        } else if (event.key === "Delete" && current === "reorder" && remove) {
          event.preventDefault();
          focusWanted.current = true;
          remove(page);
        } else {
          const target = cardIndexAfterKey(event.key, index, cards.length, perRow);
          if (target === null) return;
          event.preventDefault();
          if (!event.ctrlKey) return goTo(target);
          if (current !== "reorder" || !reorder) return;
          const order = droppedOrder(
            cards.map((card) => card.page),
            index,
            target,
          );
          if (order) reorder(order);
          goTo(target);
        }
      },
      focused: (page) => {
        const index = indexOf(page);
        if (index !== null) setActive(index);
      },
    }),
    [],
  );

  // The drag, followed on the box that holds the cards.

  const pointer = useMemo(() => {
    const dragEnd = () => {
      draggedCopy.current = null;
      press.current = null;
      setDrag(AT_REST);
    };
    const followEdge = (y: number) => {
      const element = box.current;
      if (!element) return;
      const { top, bottom } = element.getBoundingClientRect();
      if (y < top + EDGE) element.scrollTop -= EDGE_SCROLL;
      else if (y > bottom - EDGE) element.scrollTop += EDGE_SCROLL;
    };
    return {
      move: (event: PointerEvent<HTMLDivElement>) => {
        const pressed = press.current;
        if (!pressed || pressed.pointerId !== event.pointerId) return;
        if (draggedCopy.current === null) {
          if (!movedFarEnough(event.clientX - pressed.x, event.clientY - pressed.y)) return;
          draggedCopy.current = pressed.index;
          setDrag({ dragged: pressed.index, over: null });
        }
        followEdge(event.clientY);
        const over = indexOf(cardPageAt(event.clientX, event.clientY));
        setDrag((state) => (state.over === over ? state : { ...state, over }));
      },
      up: (event: PointerEvent<HTMLDivElement>) => {
        const pressed = press.current;
        if (!pressed || pressed.pointerId !== event.pointerId) return;
        const target = draggedCopy.current === null ? null : indexOf(cardPageAt(event.clientX, event.clientY));
        if (target !== null) {
          const order = droppedOrder(
            latest.current.thumbnails.map((card) => card.page),
            draggedCopy.current,
            target,
          );
          if (order) latest.current.onReorder?.(order);
        }
        dragEnd();
      },
      cancel: () => {
        if (press.current) dragEnd();
      },
    };
  }, []);

  // Layout: as many columns as the style sheet's grid would make, each a
  // whole number of pixels wide (so their images show pixel for pixel);
  // rows as tall as the first drawn row measures. Whether the box scrolls is
  // settled on the cards laid out in its whole width: where a scroll bar
  // takes room, a bar that narrowed the cards would make them shorter, and
  // could make them fit and take the bar away again.
  const [rowHeight, setRowHeight] = useState(0);
  const [measured, setMeasured] = useState({ inner: 0, outer: 0, limit: Infinity });
  const splitLines = mode === "split";
  const whole = cardLayout(measured.outer, splitLines);
  const fits = fitsUnscrolled(measured.limit, thumbnails.length, whole, rowHeight, cardLayout(measured.inner, splitLines));
  const { columns, cardWidth, imageWidth } = fits ? whole : cardLayout(measured.inner, splitLines);
  const estimated = imageWidth * PAGE_SHAPE + 30;
  const stride = (rowHeight || estimated) + GAP;
  const rowCount = Math.ceil(thumbnails.length / columns);
  const view = useVirtualRows(box, rowCount, stride, OVERSCAN_ROWS, PADDING);
  latest.current = { thumbnails, mode, onTogglePage, onReorder, onRotatePage, onDeletePage, onToggleSplit, columns };
  // The measured and the height limit come from the box as the last render laid it out.
  if (view.width !== measured.inner || view.outerWidth !== measured.outer || view.maxHeight !== measured.limit)
    setMeasured({ inner: view.width, outer: view.outerWidth, limit: view.maxHeight });
  const width = measured.inner;

  // The row's laid-out height, unrounded: a rounded one leaves the box a
  // pixel short of its cards, and a scroll bar beside cards that fit.
  const measureRow = useRef(() => {});
  measureRow.current = () => {
    const first = grid.current?.firstElementChild as HTMLElement | null | undefined;
    const height = first ? parseFloat(getComputedStyle(first).height) : 0;
    if (height > 0 && height !== rowHeight) setRowHeight(height);
  };
  useLayoutEffect(() => measureRow.current());
  // A row also changes height without a render of its own (a font arriving).
  useLayoutEffect(() => {
    const element = grid.current;
    if (!element) return;
    const observer = new ResizeObserver(() => measureRow.current());
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The images are made as wide as the cards show them.
  useEffect(() => {
    if (width > 0) images?.showAt(imageWidth);
  }, [images, width, imageWidth]);

  const firstIndex = view.first * columns;
  const shown = view.last < view.first ? [] : thumbnails.slice(firstIndex, (view.last + 1) * columns);
  // A deleted last card hands its place to the one before; a card scrolled
  // out of the drawn rows hands the Tab order to the first drawn one.
  const activeIndex = Math.min(active, thumbnails.length - 1);
  const tabStop = activeIndex >= firstIndex && activeIndex < firstIndex + shown.length ? activeIndex : firstIndex;

  // The card the keys went to: brought into the drawn rows, then focused once it is drawn.
  useLayoutEffect(() => {
    if (!focusWanted.current) return;
    const card = grid.current?.querySelector<HTMLElement>(`[data-card-page="${thumbnails[activeIndex]?.page}"]`);
    if (card) {
      focusWanted.current = false;
      card.focus({ preventScroll: true });
      card.scrollIntoView({ block: "nearest" });
      return;
    }
    const element = box.current;
    if (!element) return;
    const top = PADDING + Math.floor(activeIndex / columns) * stride;
    element.scrollTop = top < element.scrollTop ? top : top + stride - element.clientHeight;
  });

  // The images of the cards drawn, those from the top of the view first; withdrawn when the grid goes.
  const topInView = Math.min(shown.length - 1, (view.first > 0 ? OVERSCAN_ROWS : 0) * columns);
  // The cards on screen, without the rows drawn below it ahead of the user.
  const endInView = Math.max(topInView + 1, shown.length - (view.last < rowCount - 1 ? OVERSCAN_ROWS : 0) * columns);
  useEffect(() => {
    if (!images) return;
    images.want(
      "grid",
      shown.map((card) => card.page),
      shown[topInView]?.page,
      shown.slice(topInView, endInView).map((card) => card.page),
    );
  });
  useEffect(() => {
    if (images) return () => images.want("grid", []);
  }, [images]);

  const totalHeight = rowCount * stride - GAP + 2 * PADDING;
  return (
    <div
      ref={box}
      data-card-box
      style={{ maxHeight: BOX_MAX_HEIGHT, overflowX: "hidden", overflowY: fits ? "hidden" : "scroll" }}
      onPointerMove={pointer.move}
      onPointerUp={pointer.up}
      onPointerCancel={pointer.cancel}
      onLostPointerCapture={pointer.cancel}
    >
      {/* Clipped: a card moving into place (or lifted under the pointer)
          must not reach past the rows and give the box a scroll bar. */}
      <div className="relative overflow-clip" style={{ height: totalHeight }}>
        <div
          ref={grid}
          className="thumb-grid absolute inset-x-0"
          style={{ top: view.first * stride, gridTemplateColumns: `repeat(${columns}, ${cardWidth}px)` }}
        >
          {shown.map((card, offset) => {
            const index = firstIndex + offset;
            const image = images?.image(card.page)?.base64 ?? card.base64;
            return (
              <Card
                key={card.page}
                page={card.page}
                base64={image}
                pending={!image && (images?.pending(card.page) ?? false)}
                mode={mode}
                selected={selectedPages.has(card.page)}
                selectColor={selectColor}
                dragging={drag.dragged === index}
                dragOver={drag.dragged !== null && drag.over === index}
                canRotate={Boolean(onRotatePage)}
                canDelete={Boolean(onDeletePage)}
                splitLines={mode === "split"}
                splitAfter={mode === "split" && index < thumbnails.length - 1}
                splitActive={splitPoints.has(card.page)}
                tabStop={index === tabStop}
                handlers={handlers}
              />
            );
          })}
        </div>
      </div>
    </div>
  );
}

interface CardProps {
  page: number;
  base64: string;
  /** The image is on its way. */
  pending: boolean;
  mode: PageGridMode;
  selected: boolean;
  selectColor: SelectColor;
  dragging: boolean;
  dragOver: boolean;
  canRotate: boolean;
  canDelete: boolean;
  /** The grid shows split lines: each card keeps their room, so all show their pages at one width. */
  splitLines: boolean;
  /** A split line follows the card. */
  splitAfter: boolean;
  splitActive: boolean;
  /** The card (with its buttons) is the grid's one place in the Tab order. */
  tabStop: boolean;
  handlers: CardHandlers;
}

/** One page card (and the split line after it); renders again only when its own properties change. */
const Card = memo(function Card({
  page,
  base64,
  pending,
  mode,
  selected,
  selectColor,
  dragging,
  dragOver,
  canRotate,
  canDelete,
  splitLines,
  splitAfter,
  splitActive,
  tabStop,
  handlers,
}: CardProps) {
  const reorder = mode === "reorder";
  const classes = ["thumb-card"];
  if (selected) classes.push("thumb-selected", `thumb-selected--${selectColor}`);
  if (dragging) classes.push("thumb-dragging");
  if (dragOver) classes.push("thumb-dragover");
  if (reorder) classes.push("thumb-draggable");
  return (
    <div className="thumb-wrapper" data-page={page}>
      <div
        className={classes.join(" ")}
        data-card-page={page}
        tabIndex={tabStop ? 0 : -1}
        role={mode === "select" ? "button" : "group"}
        aria-label={`Page ${page}`}
        aria-pressed={mode === "select" ? selected : undefined}
        aria-keyshortcuts={mode === "reorder" ? "Delete Control+ArrowLeft Control+ArrowRight" : undefined}
        onClick={() => handlers.toggle(page)}
        onPointerDown={(event) => handlers.pointerDown(event, page)}
        onKeyDown={(event) => handlers.keyDown(event, page)}
        onFocus={(event) => event.target === event.currentTarget && handlers.focused(page)}
      >
        <div className="thumb-img-wrap">
          {base64 ? (
            <img
              className="thumb-img"
              draggable={false}
              decoding="async"
              src={`data:image/png;base64,${base64}`}
              alt={`Page ${page}`}
            />
          ) : pending ? (
            // Still, not shimmering: a few dozen cards waiting on slow pages
            // would otherwise have the whole grid repainted every frame.
            <div className="thumb-img-placeholder" />
          ) : (
            <div className="thumb-img-fallback">
              <FileText size={28} strokeWidth={1.5} />
            </div>
          )}
          {mode === "select" && selected && <span className={`thumb-check thumb-check--${selectColor}`}>✓</span>}
          {reorder && (canRotate || canDelete) && (
            <div className="thumb-actions">
              {canRotate && (
                <CardAction label="Rotate 90°" icon={RotateCw} tabStop={tabStop} onClick={() => handlers.rotate(page)} />
              )}
              {canDelete && (
                <CardAction
                  label="Delete page"
                  icon={Trash2}
                  danger
                  tabStop={tabStop}
                  onClick={() => handlers.remove(page)}
                />
              )}
            </div>
          )}
        </div>
        <div className="thumb-badge">{page}</div>
      </div>
      {splitAfter && (
        <button
          type="button"
          className={`thumb-split-line${splitActive ? " thumb-split-active" : ""}`}
          title={splitActive ? "Remove split point" : "Split after this page"}
          aria-label={splitActive ? "Remove split point" : "Split after this page"}
          aria-pressed={splitActive}
          tabIndex={tabStop ? 0 : -1}
          onClick={() => handlers.split(page)}
        >
          <Scissors size={14} />
        </button>
      )}
      {splitLines && !splitAfter && <div className="shrink-0" style={{ width: SPLIT_LINE_WIDTH }} />}
    </div>
  );
});

/** A card's action button; its click does not reach the card. */
function CardAction({
  label,
  icon: Icon,
  danger,
  tabStop,
  onClick,
}: {
  label: string;
  icon: LucideIcon;
  danger?: boolean;
  tabStop: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`thumb-action-btn${danger ? " thumb-action-btn--danger" : ""}`}
      title={label}
      aria-label={label}
      tabIndex={tabStop ? 0 : -1}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      <Icon size={13} />
    </button>
  );
}
