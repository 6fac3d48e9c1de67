import { useCallback, useEffect, useRef, useState } from "react";
import type { PageThumbnail } from "../../services/pdfService";

/** Decoded pages kept for turning back and forth; older ones are decoded again when shown. */
const KEPT = 8;

/**
 * The decoded image of the page in view, by page index, made the first time
 * the page is shown and kept for a few pages. `forget` empties it when
 * another document opens. Until a page has decoded, `image` is null.
 */
export function usePageImageCache(page: PageThumbnail | undefined, index: number) {
  const cache = useRef(new Map<number, HTMLImageElement>());
  const [decoded, setDecoded] = useState(0);
  const generation = useRef(0);

  const forget = useCallback(() => {
    generation.current += 1;
    cache.current = new Map();
    setDecoded((count) => count + 1);
  }, []);

  useEffect(() => {
    if (!page) return;
    const kept = cache.current.get(index);
    if (kept) {
      // Recently shown: last to go.
      cache.current.delete(index);
      cache.current.set(index, kept);
      return;
    }
    const image = new Image();
    const madeFor = generation.current;
    cache.current.set(index, image);
    for (const old of cache.current.keys()) {
      if (cache.current.size <= KEPT) break;
      cache.current.delete(old);
    }
    image.onload = () => {
      if (madeFor === generation.current) setDecoded((count) => count + 1);
    };
    image.src = `data:image/png;base64,${page.base64}`;
  }, [page, index]);

  const image = page ? cache.current.get(index) : undefined;
  return { image: image?.complete && image.naturalWidth > 0 ? image : null, decoded, forget };
}
