import { useEffect, useState } from "react";

/**
 * `value`, taken up only after the frame that shows its change has been
 * painted. For a line far from where the user acts, such as the header's
 * page count over the page cards: the web view paints one rectangle around
 * everything that changed in a frame, so a header line changing with a row
 * of cards would repaint most of the window; a frame apart, each is painted
 * on its own. A new `key` (another file) takes its value at once: only
 * changes to the same thing wait.
 */
export function useAfterNextPaint<T>(value: T, key?: unknown): T {
  const [shown, setShown] = useState({ value, key });
  const sameKey = Object.is(shown.key, key);
  useEffect(() => {
    if (!sameKey) return setShown({ value, key });
    if (Object.is(shown.value, value)) return;
    let timer = 0;
    // The frame callbacks run before that frame is painted; a task queued
    // from one runs after it.
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setShown({ value, key }), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [value, key, shown, sameKey]);
  return sameKey ? shown.value : value;
}
