import { useCallback, useEffect, useRef, useState } from "react";
import { base64Blob } from "../../components/pdfBytes";
import type { PageThumbnail } from "../../services/pdfService";

/** Decoded pages kept for turning back and forth; older ones are decoded again when shown. */
const KEPT = 8;

interface Decoded {
  bitmap: ImageBitmap | null;
  released: boolean;
}

function release(entry: Decoded) {
  entry.released = true;
  entry.bitmap?.close();
  entry.bitmap = null;
}

/**
 * The decoded image of the page in view, by page index, made the first time
 * the page is shown and kept for a few pages. `forget` empties it when
 * another document opens. Until a page has decoded, `image` is null.
 *
 * Pages are decoded into bitmaps that are closed when they leave the cache:
 * a decoded page made for a dense screen is tens of megabytes, which the web
 * view would otherwise keep until its own memory runs short.
 */
export function usePageImageCache(page: PageThumbnail | undefined, index: number) {
  const cache = useRef(new Map<number, Decoded>());
  const [decoded, setDecoded] = useState(0);

  const forget = useCallback(() => {
    for (const entry of cache.current.values()) release(entry);
    cache.current = new Map();
    setDecoded((count) => count + 1);
  }, []);

  useEffect(() => () => cache.current.forEach(release), []);

  useEffect(() => {
    if (!page) return;
    const kept = cache.current.get(index);
    if (kept) {
      // Recently shown: last to go.
      cache.current.delete(index);
      cache.current.set(index, kept);
      return;
    }
    const entry: Decoded = { bitmap: null, released: false };
    cache.current.set(index, entry);
    for (const [old, oldEntry] of cache.current) {
      if (cache.current.size <= KEPT) break;
      release(oldEntry);
      cache.current.delete(old);
    }
    createImageBitmap(base64Blob(page.base64, "image/png")).then(
      (bitmap) => {
        if (entry.released) {
          bitmap.close();
          return;
        }
        entry.bitmap = bitmap;
        setDecoded((count) => count + 1);
      },
      // An image that cannot be decoded leaves the page white.
      () => undefined,
    );
  }, [page, index]);

  const image = page ? (cache.current.get(index)?.bitmap ?? null) : null;
  return { image, decoded, forget };
}
