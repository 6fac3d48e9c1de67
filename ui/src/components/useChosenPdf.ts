import { useState } from "react";
import { pickPdf } from "../services/dialogs";
import { errorText } from "./errorText";
import { fileNameOf } from "./fileNames";

/**
 * One PDF chosen through the open dialog. A cancelled dialog changes
 * nothing; a new choice calls `onChosen` (screens clear their result and
 * error there). A dialog that fails reports its text through `onError`.
 */
export interface ChosenPdf {
  path: string | null;
  /** The file name shown for the path; empty while none is chosen. */
  name: string;
  choose: () => Promise<void>;
  clear: () => void;
}

export function useChosenPdf(onChosen: () => void, onError: (text: string) => void): ChosenPdf {
  const [path, setPath] = useState<string | null>(null);

  const choose = async () => {
    let picked: string | null;
    try {
      picked = await pickPdf();
    } catch (rejection) {
      onError(errorText(rejection));
      return;
    }
    if (picked === null) return;
    setPath(picked);
    onChosen();
  };

  const clear = () => setPath(null);

  return { path, name: path === null ? "" : fileNameOf(path), choose, clear };
}
