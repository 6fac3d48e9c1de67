import { useCallback, useEffect, useRef, useState } from "react";
import { PageImageSource } from "../services/pageImageSource";
import type { PageThumbnail } from "../services/pdfService";
import { ResizableImages } from "./resizableImages";
import { cardImageWidth } from "./pageGridRules";
import { WIDE_COLUMN_WIDTH } from "./ToolScreen";
import { usePageSource } from "./usePageSource";

export const CANNOT_READ_PDF = "Cannot read PDF file.";

/**
 * The width cards were last shown at in this window: the next file's images
 * are made that wide from the start. Before any grid was shown, the width of
 * the page screens' wide column.
 */
let lastCardWidth: number | null = null;

function cardWidthNow(): number {
  lastCardWidth ??= cardImageWidth(WIDE_COLUMN_WIDTH, false);
  return lastCardWidth;
}

export function blankCards(count: number): PageThumbnail[] {
  return Array.from({ length: count }, (_, index) => ({ page: index + 1, base64: "", width: 200, height: 283 }));
}

/**
 * The cards of a page screen: one card per page as soon as the page count is
 * known, their images coming from `images` as the grid shows them, as wide
 * as the grid shows its cards (a card whose image cannot be made stays
 * blank); the error text when the file cannot be read. Only the latest load
 * counts, so the cards always belong to the file chosen now.
 */
export function usePageList(onError: (text: string) => void) {
  const [pages, setPages] = useState<PageThumbnail[]>([]);
  const [loading, setLoading] = useState(false);
  const [images, setImages] = useState<ResizableImages | null>(null);
  const { open, clear: close } = usePageSource(0); // each file is opened at the width its cards show at
  const ratio = useRef(1);

  // The images of the file shown before go with it (and with the screen).
  useEffect(() => () => images?.close(), [images]);

  const load = useCallback(
    async (filePath: string) => {
      setPages([]);
      setImages(null);
      setLoading(true);
      ratio.current = window.devicePixelRatio;
      const opened = await open(filePath, undefined, cardWidthNow());
      if (opened === null) return;
      if ("count" in opened) {
        const pixelRatio = ratio.current;
        const resized = (width: number) => new PageImageSource(filePath, width, undefined, { pixelRatio });
        setImages(new ResizableImages(opened.source, opened.count, resized, (width) => (lastCardWidth = width)));
        setPages(blankCards(opened.count));
      } else onError(CANNOT_READ_PDF);
      setLoading(false);
    },
    [onError, open],
  );

  const clear = useCallback(() => {
    close();
    setImages(null);
    setPages([]);
    setLoading(false);
  }, [close]);

  return { pages, setPages, loading, load, clear, images };
}
