// What a run left behind, as the user and the program's stores see it.
//
//   await successMessage(app)   waits for the result box; its first line (the
//                               native message)
//   await errorBoxText(app)     the error box's text, or null while none is shown
//   await waitForError(app)     waits for the error box; its text
//   lastSaveName(app)           the last save dialog's suggested name
//   wasShown(app, path)         the file manager was asked to show `path`
//   await history(app)          the operation history in local storage

import { By } from "selenium-webdriver";

import type { App } from "./app";

export async function successMessage(app: App): Promise<string> {
  const box = await app.driver
    .wait(async () => (await app.driver.findElements(By.css("[role=status]")))[0], 60_000)
    .catch(async () => {
      throw new Error(`no success box; the page shows:\n${await app.visibleText()}`);
    });
  return ((await box.findElement(By.css("p")).getAttribute("textContent")) ?? "").trim();
}

export async function errorBoxText(app: App): Promise<string | null> {
  const boxes = await app.driver.findElements(By.css("[role=alert]"));
  // The text as it stands, also while the box still scales in.
  return boxes.length > 0 ? ((await boxes[0].getAttribute("textContent")) ?? "").trim() : null;
}

export async function waitForError(app: App): Promise<string> {
  let text: string | null = null;
  await app.driver.wait(async () => (text = await errorBoxText(app)) !== null, 20_000).catch(async () => {
    throw new Error(`no error box; the page shows:\n${await app.visibleText()}`);
  });
  return text!;
}

export function lastSaveName(app: App): string | null | undefined {
  return app.dialogLog().filter((call) => call.kind === "save").at(-1)?.defaultPath;
}

export function wasShown(app: App, path: string): boolean {
  const uri = "file://" + path.split("/").map(encodeURIComponent).join("/");
  return app.shownItems().some((item) => item === uri || decodeURIComponent(item) === "file://" + path);
}

export interface StoredRecord {
  tool: string;
  toolLabel: string;
  inputFiles: string[];
  outputPath: string;
  status: string;
  id: string;
  timestamp: number;
}

export async function history(app: App): Promise<StoredRecord[]> {
  const stored = (await app.localStorage()).zarvo_history;
  return stored === undefined ? [] : (JSON.parse(stored) as StoredRecord[]);
}
