import { useCallback, useRef, useState } from "react";
import { pickPdf } from "../services/dialogs";
import { fileNameOf } from "./fileNames";
import { usePageImages } from "./usePageImages";

export const CANNOT_LOAD_PAGES = "Cannot load pages";

export interface PageViewerEvents {
  /** A file was chosen: the screen forgets its result and error. */
  onChosen: () => void;
  /** Another file or another page is in view: what the screen marked on the page goes. */
  onNewPage: () => void;
  /** The page images could not be made: the text to show. */
  onFailure: (text: string) => void;
}

/**
 * One chosen PDF shown a page at a time as images of one width (the crop
 * and signature screens): the input, its page images, and the page in view.
 */
export function usePageViewer(width: number, events: PageViewerEvents) {
  const [inputPath, setInputPath] = useState<string | null>(null);
  const [pageIndex, setPageIndex] = useState(0);
  const images = usePageImages(width);
  const latestEvents = useRef(events);
  latestEvents.current = events;

  const choose = useCallback(async () => {
    const path = await pickPdf();
    if (path === null) return;
    setInputPath(path);
    setPageIndex(0);
    latestEvents.current.onChosen();
    latestEvents.current.onNewPage();
    if (await images.load(path)) latestEvents.current.onFailure(CANNOT_LOAD_PAGES);
  }, [images.load]);

  const turnTo = useCallback((index: number) => {
    setPageIndex(index);
    latestEvents.current.onNewPage();
  }, []);

  const clear = useCallback(() => {
    setInputPath(null);
    images.clear();
  }, [images.clear]);

  return {
    inputPath,
    displayName: inputPath === null ? "" : fileNameOf(inputPath),
    pages: images.pages,
    page: images.pages[pageIndex],
    pageIndex,
    loading: images.loading,
    choose,
    turnTo,
    clear,
  };
}
