import { useEffect, useState } from "react";
import { getPdfService, type PageSize } from "../../services/pdfService";

// The signature script measures a page without a readable size as Letter.
const LETTER_WIDTH = 612;

/**
 * The size in points of the page in view, so that the preview can draw the
 * name at the scale the file gets it: none until the answer comes; when the
 * file cannot tell, the page image's shape at Letter width.
 */
export function usePageSize(filePath: string | null, pageNumber: number | null, imageShape: number): PageSize | null {
  const [answer, setAnswer] = useState<{ key: string; size: PageSize } | null>(null);
  const key = filePath !== null && pageNumber !== null ? `${pageNumber}\n${filePath}` : null;

  useEffect(() => {
    if (key === null || filePath === null || pageNumber === null) return;
    let current = true;
    const keep = (size: PageSize) => current && setAnswer({ key, size });
    getPdfService()
      .getPageSize(filePath, pageNumber)
      .then(keep, () => keep({ width: LETTER_WIDTH, height: LETTER_WIDTH * imageShape }));
    return () => {
      current = false;
    };
  }, [key, filePath, pageNumber, imageShape]);

  // An answer for another page or file is no answer.
  return answer !== null && answer.key === key ? answer.size : null;
}
