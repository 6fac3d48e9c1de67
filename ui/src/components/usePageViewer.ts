import { useCallback, useEffect, useRef, useState } from "react";
import { usePageImages } from "./usePageImages";
import { usePdfTool } from "./usePdfTool";

export const CANNOT_LOAD_PAGES = "Cannot load pages";

/**
 * A tool screen that shows its one chosen PDF a page at a time as images of
 * one width (crop, signature): the run, the file choice, the page images and
 * the page in view. `onNewPage` runs when another file or another page comes
 * into view, so the screen can drop what it marked on the page before.
 */
export function usePageViewer<Result>(width: number, onNewPage: () => void) {
  const [pageIndex, setPageIndex] = useState(0);
  const images = usePageImages(width, pageIndex);
  const latest = useRef(onNewPage);
  latest.current = onNewPage;

  const tool = usePdfTool<Result>((path) => {
    if (path === null) {
      images.clear();
      return;
    }
    setPageIndex(0);
    latest.current();
    void images.load(path).then((loaded) => {
      if (loaded && "failure" in loaded) tool.run.setError(CANNOT_LOAD_PAGES);
    });
  });

  // A page turned to later whose image cannot be made.
  const { setError } = tool.run;
  const pageFailed = images.failure !== null;
  useEffect(() => {
    if (pageFailed) setError(CANNOT_LOAD_PAGES);
  }, [pageFailed, setError]);

  const turnTo = useCallback((index: number) => {
    setPageIndex(index);
    latest.current();
  }, []);

  return {
    ...tool,
    pageCount: images.count,
    /** The image of the page in view; undefined while it is on its way. */
    page: images.image,
    pageIndex,
    loading: images.loading,
    turnTo,
    /** Tells the width (CSS pixels) the page is shown at: its images are made that wide. */
    showAt: images.showAt,
  };
}
