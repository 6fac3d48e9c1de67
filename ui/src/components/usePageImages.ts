import { useCallback, useEffect, useState } from "react";
import { pagesBetween } from "../services/pageImageRules";
import { PageImageSource } from "../services/pageImageSource";
import { ResizableImages } from "./resizableImages";
import { usePageSource, useSourceVersion } from "./usePageSource";

/** Pages on either side of the one in view that are made ahead, so turning a page shows it at once. */
const NEIGHBOURS = 2;

/** The width pages were last shown at, by the width a screen starts from: its next file is made that wide at once. */
const lastShown = new Map<number, number>();

/**
 * The page images of the chosen PDF at one width, for the screens that show
 * one page at a time (crop, signature, editor): the page in view (index
 * `pageIndex`) and its neighbours are made, the others when the user turns
 * to them. Only the latest load counts: a reply for a file chosen earlier is
 * dropped, so the images always belong to the file chosen last. `load`
 * resolves once the first page is there: with the page count, or with the
 * rejection when the file or its first page could not be read (null for a
 * load that was overtaken). The first file is laid out `width` CSS pixels
 * wide; `showAt` tells the width the page is really shown at, and the images
 * follow it (the next file starts at it).
 */
export function usePageImages(width: number, pageIndex: number) {
  const { source, open, clear: close } = usePageSource(width);
  const [images, setImages] = useState<ResizableImages | null>(null);
  const [count, setCount] = useState(0);
  const [loading, setLoading] = useState(false);
  useSourceVersion(images ?? source);

  // The images of the file shown before go with it (and with the screen).
  useEffect(() => () => images?.close(), [images]);

  const load = useCallback(
    async (filePath: string): Promise<{ count: number } | { failure: unknown } | null> => {
      setCount(0);
      setImages(null);
      setLoading(true);
      const pixelRatio = window.devicePixelRatio;
      const opened = await open(filePath, undefined, lastShown.get(width) ?? width);
      if (opened === null) return null;
      if ("failure" in opened) {
        setLoading(false);
        return opened;
      }
      const { source: first, count: pages } = opened;
      let failed: { failure: unknown } | null = null;
      if (pages > 0) {
        first.want("view", pagesBetween(1, 1 + NEIGHBOURS, pages), 1);
        await first.settled(1);
        if (first.isClosed) return null;
        failed = first.failureAt(1);
      }
      const resized = (atWidth: number) => new PageImageSource(filePath, atWidth, undefined, { pixelRatio });
      setImages(new ResizableImages(first, pages, resized, (atWidth) => lastShown.set(width, atWidth)));
      setCount(failed ? 0 : pages);
      setLoading(false);
      return failed ?? { count: pages };
    },
    [open, width],
  );

  const page = pageIndex + 1;
  useEffect(() => {
    if (images && count > 0) images.want("view", pagesBetween(page - NEIGHBOURS, page + NEIGHBOURS, count), page);
  }, [images, count, page]);

  const clear = useCallback(() => {
    close();
    setImages(null);
    setCount(0);
    setLoading(false);
  }, [close]);

  return {
    source,
    count,
    loading,
    load,
    clear,
    /** The image of the page in view; undefined while it is on its way. */
    image: count > 0 ? images?.image(page) : undefined,
    /** Image pixels per CSS pixel of the page's layout. */
    scale: source?.scale ?? 1,
    /** The rejection of the page in view, when its image could not be made. */
    failure: count > 0 ? (images?.failureAt(page) ?? null) : null,
    /** The width (CSS pixels) the page is shown at now. */
    showAt: useCallback((shown: number) => images?.showAt(shown), [images]),
  };
}
