import { invokeCommand } from "./bridge";

// The host's native file dialogs.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const PDF_FILTER: DialogFilter = { name: "PDF", extensions: ["pdf"] };
export const IMAGE_FILTER: DialogFilter = { name: "Images", extensions: ["png", "jpg", "jpeg"] };

export interface OpenDialogOptions {
  filters?: DialogFilter[];
  multiple?: boolean;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  defaultPath?: string;
}

export type DialogAnswer = string | string[] | null;

export function openFileDialog(options: OpenDialogOptions = {}): Promise<DialogAnswer> {
  return invokeCommand<DialogAnswer>("plugin:dialog|open", { ...options });
}

export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|save", { ...options });
}

/** The chosen paths of an open dialog's answer; null when the user cancelled. */
export function chosenPaths(answer: DialogAnswer): string[] | null {
  if (answer === null || answer === undefined) return null;
  const paths = Array.isArray(answer) ? answer : [answer];
  const chosen = paths.filter((path) => typeof path === "string" && path !== "");
  return chosen.length > 0 ? chosen : null;
}

/** Asks for one PDF; null when cancelled. A list answer counts by its first path. */
export async function pickPdf(): Promise<string | null> {
  return chosenPaths(await openFileDialog({ filters: [PDF_FILTER], multiple: false }))?.[0] ?? null;
}

/** Asks for several files of one filter; null when cancelled. */
export async function pickFiles(filter: DialogFilter): Promise<string[] | null> {
  return chosenPaths(await openFileDialog({ filters: [filter], multiple: true }));
}

/** Asks where to save a PDF, suggesting a name; null when cancelled. */
export async function pickPdfOutput(defaultPath: string): Promise<string | null> {
  const path = await saveFileDialog({ filters: [PDF_FILTER], defaultPath });
  return typeof path === "string" && path !== "" ? path : null;
}
