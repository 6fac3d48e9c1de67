import type { Fractions } from "./arrowKeys";

/**
 * Where the keys act on a page: a cross in a ring, seen on light and dark
 * pages alike, at fractions of the page box it stands in (which must be
 * positioned).
 */
export function KeyMark({ at }: { at: Fractions }) {
  return (
    <span
      aria-hidden
      data-key-mark
      className="pointer-events-none absolute z-10 size-6 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-accent bg-white/40 shadow-[0_0_0_2px_white]"
      style={{ left: `${at.x * 100}%`, top: `${at.y * 100}%` }}
    >
      <span className="absolute top-1/2 left-0 h-0.5 w-full -translate-y-1/2 bg-accent" />
      <span className="absolute top-0 left-1/2 h-full w-0.5 -translate-x-1/2 bg-accent" />
    </span>
  );
}

/** How the keys work the page, over its foot while it has the focus. */
export function KeyHint({ text }: { text: string }) {
  return (
    <span className="pointer-events-none absolute inset-x-0 bottom-3 z-10 mx-auto w-fit max-w-[90%] rounded-full bg-black/60 px-3 py-1.5 text-center text-xs font-medium text-white">
      {text}
    </span>
  );
}
