import { useCallback, useRef, useState } from "react";
import { getPdfService, type PageThumbnail } from "../services/pdfService";

/**
 * The page images of the chosen PDF at one width, for the screens that show
 * one page at a time (crop, signature, editor). Only the latest load counts:
 * a reply for a file chosen earlier is dropped, so the images always belong
 * to the file chosen last. `load` resolves with the rejection when the images
 * could not be made (null otherwise, also for a load that was overtaken).
 */
export function usePageImages(width: number) {
  const [pages, setPages] = useState<PageThumbnail[]>([]);
  const [loading, setLoading] = useState(false);
  const latest = useRef(0);

  const load = useCallback(
    async (filePath: string): Promise<{ failure: unknown } | null> => {
      const ticket = ++latest.current;
      setPages([]);
      setLoading(true);
      try {
        const images = await getPdfService().generatePageThumbnails(filePath, width);
        if (ticket === latest.current) setPages(images);
        return null;
      } catch (failure) {
        return ticket === latest.current ? { failure } : null;
      } finally {
        if (ticket === latest.current) setLoading(false);
      }
    },
    [width],
  );

  const clear = useCallback(() => {
    latest.current += 1;
    setPages([]);
    setLoading(false);
  }, []);

  return { pages, loading, load, clear };
}
