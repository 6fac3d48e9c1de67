import { useCallback, useEffect, useState } from "react";
import { pagesBetween } from "../services/pageImageRules";
import { usePageSource, useSourceVersion } from "./usePageSource";

/** Pages on either side of the one in view that are made ahead, so turning a page shows it at once. */
const NEIGHBOURS = 2;

/**
 * The page images of the chosen PDF at one width, for the screens that show
 * one page at a time (crop, signature, editor): the page in view (index
 * `pageIndex`) and its neighbours are made, the others when the user turns
 * to them. Only the latest load counts: a reply for a file chosen earlier is
 * dropped, so the images always belong to the file chosen last. `load`
 * resolves once the first page is there: with the page count, or with the
 * rejection when the file or its first page could not be read (null for a
 * load that was overtaken).
 */
export function usePageImages(width: number, pageIndex: number) {
  const { source, open, clear: close } = usePageSource(width);
  const [count, setCount] = useState(0);
  const [loading, setLoading] = useState(false);
  useSourceVersion(source);

  const load = useCallback(
    async (filePath: string): Promise<{ count: number } | { failure: unknown } | null> => {
      setCount(0);
      setLoading(true);
      const opened = await open(filePath);
      if (opened === null) return null;
      if ("failure" in opened) {
        setLoading(false);
        return opened;
      }
      const { source: images, count: pages } = opened;
      let failed: { failure: unknown } | null = null;
      if (pages > 0) {
        images.want("view", pagesBetween(1, 1 + NEIGHBOURS, pages), 1);
        await images.settled(1);
        if (images.isClosed) return null;
        failed = images.failureAt(1);
      }
      setCount(failed ? 0 : pages);
      setLoading(false);
      return failed ?? { count: pages };
    },
    [open],
  );

  const page = pageIndex + 1;
  useEffect(() => {
    if (source && count > 0) source.want("view", pagesBetween(page - NEIGHBOURS, page + NEIGHBOURS, count), page);
  }, [source, count, page]);

  const clear = useCallback(() => {
    close();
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
    image: count > 0 ? source?.image(page) : undefined,
    /** Image pixels per CSS pixel of the page's layout. */
    scale: source?.scale ?? 1,
    /** The rejection of the page in view, when its image could not be made. */
    failure: count > 0 ? (source?.failureAt(page) ?? null) : null,
  };
}
