import { fileNameOf } from "../../components/fileNames";
import { randomUuid } from "../../services/uuid";

export interface MergeFileEntry {
  id: string;
  name: string;
  path: string;
}

export function newEntry(path: string): MergeFileEntry {
  return { id: randomUuid(), name: fileNameOf(path), path };
}

/** The list with the entry at `index` swapped with its neighbour above (-1) or below (+1); unchanged at the ends. */
export function movedEntry<T>(list: readonly T[], index: number, step: -1 | 1): T[] {
  const other = index + step;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return [...list];
  const next = [...list];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** "1 file selected", "3 files selected". */
export function listHeading(count: number): string {
  return `${count} file${count > 1 ? "s" : ""} selected`;
}

export const MIN_FILES_TO_MERGE = 2;
export const TOO_FEW_FILES = "You need at least 2 PDF files to merge.";
