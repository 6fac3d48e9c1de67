import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { PageImageSource } from "../services/pageImageSource";

export type Opened = { count: number; source: PageImageSource } | { failure: unknown };

const NO_SOURCE = () => () => undefined;

/**
 * The page-image source of the file a screen works on now. `open` lets go of
 * the previous file's source (cancelling what it still asks for) and reads
 * the new file's page count (unless it is given); it answers null when
 * another file was opened meanwhile, so only the latest choice counts.
 * Leaving the screen closes the source, which drops its images.
 *
 * Pages are laid out `width` CSS pixels wide (or as `open` is told); their images are made for the
 * screen's pixel ratio at the time the file is opened (or for `pixelRatio`,
 * when given), so they stay sharp where a CSS pixel is several device pixels.
 */
export function usePageSource(width: number, pixelRatio?: number) {
  const [source, setSource] = useState<PageImageSource | null>(null);
  const current = useRef<PageImageSource | null>(null);

  const open = useCallback(
    async (filePath: string, knownCount?: number, atWidth = width): Promise<Opened | null> => {
      current.current?.close();
      const next = new PageImageSource(filePath, atWidth, undefined, { pixelRatio: pixelRatio ?? window.devicePixelRatio });
      current.current = next;
      setSource(next);
      try {
        const count = await next.open(knownCount);
        return current.current === next ? { count, source: next } : null;
      } catch (failure) {
        return current.current === next ? { failure } : null;
      }
    },
    [width, pixelRatio],
  );

  const clear = useCallback(() => {
    current.current?.close();
    current.current = null;
    setSource(null);
  }, []);

  useEffect(() => () => current.current?.close(), []);

  return { source, open, clear };
}

/** Renders again whenever an image of `source` arrives or goes. */
export function useSourceVersion(source: Pick<PageImageSource, "subscribe" | "version"> | null | undefined): number {
  return useSyncExternalStore(source ? source.subscribe : NO_SOURCE, () => source?.version ?? 0);
}
