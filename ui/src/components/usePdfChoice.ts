import { useCallback, useState } from "react";
import { pickPdf } from "../services/dialogs";
import { errorText } from "./errorText";
import { fileNameOf } from "./fileNames";

/**
 * The one PDF a tool screen works on, chosen through the open dialog. A
 * cancelled dialog changes nothing; `onChosen` runs for a new choice (the
 * screen clears its result and starts what depends on the file there).
 */
export function usePdfChoice(onChosen: (path: string) => void, onError: (text: string) => void) {
  const [file, setFile] = useState<string | null>(null);

  const choose = useCallback(async () => {
    let path: string | null;
    try {
      path = await pickPdf();
    } catch (rejection) {
      onError(errorText(rejection));
      return;
    }
    if (path === null) return;
    setFile(path);
    onChosen(path);
  }, [onChosen, onError]);

  const clear = useCallback(() => setFile(null), []);

  return { file, name: file === null ? null : fileNameOf(file), choose, clear };
}

/** "report.pdf — 12 pages": the subtitle of the page screens once a file is chosen. */
export function pagesSubtitle(name: string, pageCount: number): string {
  return `${name} — ${pageCount} pages`;
}
