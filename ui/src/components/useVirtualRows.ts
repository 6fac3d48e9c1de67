import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { visibleRows, type RowRange } from "./pageGridRules";

export interface VirtualView extends RowRange {
  /** The box's inner width, for laying out columns. */
  width: number;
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
  const [view, setView] = useState<VirtualView>({ first: 0, last: -1, width: 0 });
  const layout = useRef({ rowCount, stride, overscan, offset });
  layout.current = { rowCount, stride, overscan, offset };
  const read = useRef(() => {});
  read.current = () => {
    const element = box.current;
    if (!element) return;
    const { rowCount: rows, stride: step, overscan: extra, offset: above } = layout.current;
    const range = visibleRows(element.scrollTop, element.clientHeight, step, rows, extra, above);
    const width = element.clientWidth;
    setView((shown) =>
      shown.first === range.first && shown.last === range.last && shown.width === width ? shown : { ...range, width },
    );
  };

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const onChange = () => read.current();
    element.addEventListener("scroll", onChange, { passive: true });
    const observer = new ResizeObserver(onChange);
    observer.observe(element);
    return () => {
      element.removeEventListener("scroll", onChange);
      observer.disconnect();
    };
  }, [box]);

  // A new list length or row height changes the rows in view without a scroll.
  useLayoutEffect(() => read.current(), [rowCount, stride, overscan, offset]);

  return view;
}
