import { useCallback, useEffect, useRef } from "react";

/**
 * A ref for the element a page image fills: `onWidth` hears its width (whole
 * CSS pixels) when it appears, whenever it changes, and when `onWidth`
 * itself changes (another file's images).
 */
export function useShownWidth(onWidth: (width: number) => void) {
  const element = useRef<HTMLElement | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  const latest = useRef(onWidth);
  latest.current = onWidth;
  const report = useCallback(() => {
    if (element.current && element.current.clientWidth > 0) latest.current(element.current.clientWidth);
  }, []);

  useEffect(report, [onWidth, report]);
  useEffect(() => () => observer.current?.disconnect(), []);

  return useCallback(
    (node: HTMLElement | null) => {
      observer.current?.disconnect();
      observer.current = null;
      element.current = node;
      if (!node) return;
      observer.current = new ResizeObserver(report);
      observer.current.observe(node);
    },
    [report],
  );
}
