import { useCallback, useRef, useState } from "react";
import { getPdfService, type PageThumbnail } from "../services/pdfService";

export const PAGE_CARD_WIDTH = 200;
export const CANNOT_READ_PDF = "Cannot read PDF file.";

export function blankCards(count: number): PageThumbnail[] {
  return Array.from({ length: count }, (_, index) => ({ page: index + 1, base64: "", width: 200, height: 283 }));
}

/**
 * The cards of a page screen: page images 200 pixels wide, else blank cards
 * from the page count, else the error text. Only the latest load counts, so
 * the cards always belong to the file chosen now.
 */
export function usePageList(onError: (text: string) => void) {
  const [pages, setPages] = useState<PageThumbnail[]>([]);
  const [loading, setLoading] = useState(false);
  const latest = useRef(0);

  const load = useCallback(
    async (filePath: string) => {
      const ticket = ++latest.current;
      setPages([]);
      setLoading(true);
      const service = getPdfService();
      let cards: PageThumbnail[] | null;
      try {
        cards = await service.generatePageThumbnails(filePath, PAGE_CARD_WIDTH);
      } catch {
        try {
          cards = blankCards(await service.getPageCount(filePath));
        } catch {
          cards = null;
        }
      }
      if (ticket !== latest.current) return;
      if (cards) setPages(cards);
      else onError(CANNOT_READ_PDF);
      setLoading(false);
    },
    [onError],
  );

  const clear = useCallback(() => {
    latest.current += 1;
    setPages([]);
    setLoading(false);
  }, []);

  return { pages, setPages, loading, load, clear };
}
