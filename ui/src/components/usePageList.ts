import { useCallback, useState } from "react";
import type { PageThumbnail } from "../services/pdfService";
import { cardImageWidth } from "./pageGridRules";
import { WIDE_COLUMN_WIDTH } from "./ToolScreen";
import { usePageSource } from "./usePageSource";

/**
 * The width a card shows its page at in the page screens' wide column (in
 * "split" mode the split lines take a little of it): the images are made
 * that wide, times the screen's ratio, so they show pixel for pixel.
 */
export const PAGE_CARD_WIDTH = cardImageWidth(WIDE_COLUMN_WIDTH, false);
export const CANNOT_READ_PDF = "Cannot read PDF file.";

export function blankCards(count: number): PageThumbnail[] {
  return Array.from({ length: count }, (_, index) => ({ page: index + 1, base64: "", width: 200, height: 283 }));
}

/**
 * The cards of a page screen: one card per page as soon as the page count is
 * known, their images PAGE_CARD_WIDTH wide coming from `images` as the grid shows
 * them (a card whose image cannot be made stays blank); the error text when
 * the file cannot be read. Only the latest load counts, so the cards always
 * belong to the file chosen now.
 */
export function usePageList(onError: (text: string) => void) {
  const [pages, setPages] = useState<PageThumbnail[]>([]);
  const [loading, setLoading] = useState(false);
  const { source, open, clear: close } = usePageSource(PAGE_CARD_WIDTH);

  const load = useCallback(
    async (filePath: string) => {
      setPages([]);
      setLoading(true);
      const opened = await open(filePath);
      if (opened === null) return;
      if ("count" in opened) setPages(blankCards(opened.count));
      else onError(CANNOT_READ_PDF);
      setLoading(false);
    },
    [onError, open],
  );

  const clear = useCallback(() => {
    close();
    setPages([]);
    setLoading(false);
  }, [close]);

  return { pages, setPages, loading, load, clear, images: source };
}
