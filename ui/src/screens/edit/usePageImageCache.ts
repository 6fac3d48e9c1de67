import { useCallback, useEffect, useRef, useState } from "react";
import type { PageThumbnail } from "../../services/pdfService";

/**
 * The decoded image of each page image, by page index, made the first time
 * the page is shown and kept for the open document. `forget` empties it when
 * another document opens. Until a page has decoded, `image` is null.
 */
export function usePageImageCache(pages: readonly PageThumbnail[], index: number) {
  const cache = useRef(new Map<number, HTMLImageElement>());
  const [decoded, setDecoded] = useState(0);
  const generation = useRef(0);

  const forget = useCallback(() => {
    generation.current += 1;
    cache.current = new Map();
    setDecoded((count) => count + 1);
  }, []);

  const page = pages[index];
  useEffect(() => {
    if (!page || cache.current.has(index)) return;
    const image = new Image();
    const madeFor = generation.current;
    cache.current.set(index, image);
    image.onload = () => {
      if (madeFor === generation.current) setDecoded((count) => count + 1);
    };
    image.src = `data:image/png;base64,${page.base64}`;
  }, [page, index]);

  const image = cache.current.get(index);
  return { image: image?.complete && image.naturalWidth > 0 ? image : null, decoded, forget };
}
