import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { cardIndexAfterKey } from "../../components/pageGridRules";
import { useSourceVersion } from "../../components/usePageSource";
import { useVirtualRows } from "../../components/useVirtualRows";
import type { PageImageSource } from "../../services/pageImageSource";

const PADDING = 8;
const GAP = 8;
const OVERSCAN = 3;
/** Until an entry has been measured: a portrait page in the strip's width. */
const ESTIMATED_HEIGHT = 120;

/**
 * The column of page images; a mark under the pages that carry annotations.
 * Only the entries in view are in the page, and only their images are asked
 * for, so a long document scrolls as lightly as a short one.
 *
 * With the keys the strip is one stop, the page in view: the arrows, Home
 * and End turn to another page, and the focus goes with it.
 */
export const PageStrip = memo(function PageStrip({
  images,
  count,
  current,
  annotated,
  label,
  onPick,
  currentRef,
  onImageWidth,
}: {
  images: PageImageSource | null;
  count: number;
  current: number;
  /** Page indexes that carry annotations. */
  annotated: ReadonlySet<number>;
  /** The strip's name for assistive technology. */
  label: string;
  onPick: (index: number) => void;
  /** The entry that is the strip's stop in the Tab order. */
  currentRef?: Ref<HTMLButtonElement>;
  /** Hears the width (CSS pixels) the entries show their pages at: less where a scroll bar takes room beside them. */
  onImageWidth?: (width: number) => void;
}) {
  useSourceVersion(images);
  const box = useRef<HTMLElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [entryHeight, setEntryHeight] = useState(0);
  const stride = (entryHeight || ESTIMATED_HEIGHT) + GAP;
  const view = useVirtualRows(box, count, stride, OVERSCAN, PADDING);
  const shown: number[] = [];
  for (let index = view.first; index <= view.last; index++) shown.push(index);
  // The page in view is the stop; scrolled out of the drawn entries, the first drawn one is.
  const tabStop = current >= view.first && current <= view.last ? current : view.first;
  // The page the keys turned to takes the focus once its entry is drawn.
  const focusWanted = useRef(false);

  // One handler for the strip's life, so that the entries render again only when their own page changes.
  const latest = useRef({ count, current, onPick });
  latest.current = { count, current, onPick };
  const onKeyDown = useCallback((event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const target = cardIndexAfterKey(event.key, index, latest.current.count, 1);
    if (target === null) return;
    event.preventDefault(); // the arrows would scroll the strip
    focusWanted.current = true;
    if (target === latest.current.current) list.current?.querySelector<HTMLElement>(`[data-strip-index="${target}"]`)?.focus();
    else latest.current.onPick(target);
  }, []);

  useLayoutEffect(() => {
    if (!focusWanted.current) return;
    const entry = list.current?.querySelector<HTMLElement>(`[data-strip-index="${current}"]`);
    if (!entry) return;
    focusWanted.current = false;
    entry.focus({ preventScroll: true });
  });

  useLayoutEffect(() => {
    const first = list.current?.firstElementChild as HTMLElement | null | undefined;
    if (first && first.offsetHeight > 0 && first.offsetHeight !== entryHeight) setEntryHeight(first.offsetHeight);
    const imageBox = first?.querySelector<HTMLElement>("[data-strip-image]");
    if (imageBox && imageBox.clientWidth > 0) onImageWidth?.(imageBox.clientWidth);
  });

  useEffect(() => {
    images?.want(
      "strip",
      shown.map((index) => index + 1),
      current + 1,
    );
  });
  useEffect(() => {
    if (images) return () => images.want("strip", []);
  }, [images]);

  // The page turned to with the toolbar's arrows scrolls into the strip.
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const top = PADDING + current * stride;
    if (top < element.scrollTop) element.scrollTop = top - PADDING;
    else if (top + stride > element.scrollTop + element.clientHeight) element.scrollTop = top + stride - element.clientHeight;
    // Only a new page scrolls; a measured height alone does not.
  }, [current]);

  // All pages share the first page's shape, so every entry is as tall as the first.
  const firstSize = images?.sizeOf(1);
  const aspect = firstSize ? `${firstSize.width} / ${firstSize.height}` : "210 / 297";
  return (
    <nav ref={box} aria-label={label} className="w-24 shrink-0 overflow-y-auto border-r border-border bg-bg-secondary/30 p-2">
      <div className="relative" style={{ height: Math.max(0, count * stride - GAP) }}>
        <div ref={list} className="absolute inset-x-0 flex flex-col gap-2" style={{ top: view.first * stride }}>
          {shown.map((index) => (
            <StripEntry
              key={index}
              index={index}
              base64={images?.image(index + 1)?.base64 ?? ""}
              aspect={aspect}
              current={index === current}
              marked={annotated.has(index)}
              tabStop={index === tabStop}
              onPick={onPick}
              onKeyDown={onKeyDown}
              buttonRef={index === current ? currentRef : undefined}
            />
          ))}
        </div>
      </div>
    </nav>
  );
});

const StripEntry = memo(function StripEntry({
  index,
  base64,
  aspect,
  current,
  marked,
  tabStop,
  onPick,
  onKeyDown,
  buttonRef,
}: {
  index: number;
  base64: string;
  aspect: string;
  current: boolean;
  marked: boolean;
  tabStop: boolean;
  onPick: (index: number) => void;
  onKeyDown: (event: KeyboardEvent<HTMLButtonElement>, index: number) => void;
  buttonRef?: Ref<HTMLButtonElement>;
}) {
  return (
    <button
      ref={buttonRef}
      type="button"
      data-strip-index={index}
      tabIndex={tabStop ? 0 : -1}
      aria-label={`Page ${index + 1}`}
      onClick={() => onPick(index)}
      onKeyDown={(event) => onKeyDown(event, index)}
      aria-current={current ? "page" : undefined}
      className={`flex flex-col items-center gap-1 rounded-lg border-2 p-1 transition-colors outline-none focus-visible:ring-2 focus-visible:ring-accent ${
        current ? "border-accent" : "border-transparent hover:border-border-hover"
      }`}
    >
      {/* Each page whole in its own shape, on a plain surround where it is
          narrower or wider than the first page's shape the entries share. */}
      <div data-strip-image className="w-full overflow-hidden rounded bg-border" style={{ aspectRatio: aspect }}>
        {base64 && (
          <img
            src={`data:image/png;base64,${base64}`}
            alt={`Page ${index + 1}`}
            draggable={false}
            decoding="async"
            className="size-full object-contain"
          />
        )}
      </div>
      <span className="text-[10px] text-text-secondary">
        {index + 1}
        {marked && <span className="text-accent"> ●</span>}
      </span>
    </button>
  );
});
