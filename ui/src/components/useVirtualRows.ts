import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { visibleRows, type RowRange } from "./pageGridRules";

export interface VirtualView extends RowRange {
  /** The box's inner width, for laying out columns. */
  width: number;
  /** Its width with a scroll bar's room, if one stands in it. */
  outerWidth: number;
  /** The height it may grow to (CSS pixels); Infinity for none. */
  maxHeight: number;
}

/**
 * The rows of a long list that its scrolling box shows now (plus `overscan`
 * on either side), following scrolls and size changes; the list renders only
 * those. The view changes only when another row comes into view or the box
 * changes its width, so scrolling within a row renders nothing.
 */
export function useVirtualRows(
  box: RefObject<HTMLElement | null>,
  rowCount: number,
  stride: number,
  overscan: number,
  offset = 0,
): VirtualView {
  const [view, setView] = useState<VirtualView>({ first: 0, last: -1, width: 0, outerWidth: 0, maxHeight: Infinity });
  const layout = useRef({ rowCount, stride, overscan, offset });
  layout.current = { rowCount, stride, overscan, offset };
  const read = useRef(() => {});
  read.current = () => {
    const element = box.current;
    if (!element) return;
    const { rowCount: rows, stride: step, overscan: extra, offset: above } = layout.current;
    const range = visibleRows(element.scrollTop, element.clientHeight, step, rows, extra, above);
    const width = element.clientWidth;
    const outerWidth = element.offsetWidth;
    const maxHeight = parseFloat(getComputedStyle(element).maxHeight) || Infinity;
    setView((shown) =>
      shown.first === range.first &&
      shown.last === range.last &&
      shown.width === width &&
      shown.outerWidth === outerWidth &&
      shown.maxHeight === maxHeight
        ? shown
        : { ...range, width, outerWidth, maxHeight },
    );
  };

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const onChange = () => read.current();
    element.addEventListener("scroll", onChange, { passive: true });
    const observer = new ResizeObserver(onChange);
    observer.observe(element);
    // A window made taller or shorter moves a height limit given in window units, which the box may not show.
    window.addEventListener("resize", onChange);
    return () => {
      element.removeEventListener("scroll", onChange);
      window.removeEventListener("resize", onChange);
      observer.disconnect();
    };
  }, [box]);

  // A new list length or row height changes the rows in view without a scroll.
  useLayoutEffect(() => read.current(), [rowCount, stride, overscan, offset]);

  return view;
}
