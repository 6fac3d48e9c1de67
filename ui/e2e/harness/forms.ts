// Working a screen's controls as a user does, for tests on app.ts.
//
//   await openTool(app, title)         from any screen: home, then the tool's card
//   await choosePdf(app, path)         picks one PDF through the screen's file zone
//                                      (the open dialog answers `path`)
//   await openToolWithPdf(app, title, path)  both
//   await clickButton(app, text)       clicks the visible <button> whose whole
//                                      text is `text` (a title may read the same)
//   await isButtonEnabled(app, text)   whether that button can be pressed
//   await isPressed(app, text)         a toggle button's aria-pressed state
//   await typeInto(app, label, text)   replaces the text of the input or text
//                                      area named `label` (aria-label) by typing
//   await valueOf(app, label)          that control's current value
//   await slideTo(app, label, value)   moves the slider named `label` with the
//                                      keyboard (Home, then arrow steps)
//   await selectOption(app, label, text)  picks an option of a drop-down list
//   await history(app)                 the operation history in local storage
//   await eventually(read, expected)   waits until read() equals expected

import { By, Key, type WebElement } from "selenium-webdriver";
import { expect } from "vitest";

import type { App } from "./app";

const WAIT_MS = 10_000;

// Runs in the page: the visible buttons whose whole text (white space
// collapsed) is the given text. One call, so a re-render between looking and
// reading cannot leave a stale element behind.
const FIND_BUTTON = `
  const wanted = arguments[0];
  return [...document.querySelectorAll("button")].filter((button) =>
    button.getClientRects().length > 0 && getComputedStyle(button).visibility !== "hidden" &&
    (button.innerText || "").replace(/\\s+/g, " ").trim() === wanted);
`;

async function visibleButton(app: App, text: string): Promise<WebElement> {
  let found: WebElement | undefined;
  await app.driver
    .wait(async () => {
      found = ((await app.driver.executeScript(FIND_BUTTON, text)) as WebElement[])[0];
      return found !== undefined;
    }, WAIT_MS)
    .catch(async () => {
      throw new Error(`no visible button "${text}"; the page shows:\n${await app.visibleText()}`);
    });
  return found!;
}

async function named(app: App, label: string): Promise<WebElement> {
  const selector = `[aria-label=${JSON.stringify(label)}]`;
  await app.driver.wait(async () => (await app.driver.findElements(By.css(selector))).length > 0, WAIT_MS).catch(() => {
    throw new Error(`no control named "${label}"`);
  });
  return app.driver.findElement(By.css(selector));
}

export async function openTool(app: App, title: string): Promise<void> {
  await app.clickText("Home");
  await app.clickText(title);
}

export async function choosePdf(app: App, path: string): Promise<void> {
  app.answerDialogs(path);
  await app.clickText("Click to select a PDF file");
  await app.waitForText("Click to replace");
}

export async function openToolWithPdf(app: App, title: string, path: string): Promise<void> {
  await openTool(app, title);
  await choosePdf(app, path);
}

export async function clickButton(app: App, text: string): Promise<void> {
  await (await visibleButton(app, text)).click();
}

export async function isButtonEnabled(app: App, text: string): Promise<boolean> {
  return (await visibleButton(app, text)).isEnabled();
}

export async function isPressed(app: App, text: string): Promise<boolean> {
  return (await (await visibleButton(app, text)).getAttribute("aria-pressed")) === "true";
}

export async function typeInto(app: App, label: string, text: string): Promise<void> {
  const field = await named(app, label);
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text !== "") await field.sendKeys(text);
  expect(await valueOf(app, label)).toBe(text);
}

export async function valueOf(app: App, label: string): Promise<string> {
  return (await app.driver.executeScript("return arguments[0].value", await named(app, label))) as string;
}

export async function slideTo(app: App, label: string, value: number): Promise<void> {
  const slider = await named(app, label);
  const min = Number(await slider.getAttribute("min"));
  await slider.sendKeys(Key.HOME, ...Array<string>(value - min).fill(Key.ARROW_RIGHT));
  expect(Number(await valueOf(app, label))).toBe(value);
}

export async function selectOption(app: App, label: string, text: string): Promise<void> {
  const list = await named(app, label);
  for (const option of await list.findElements(By.css("option"))) {
    // An option of a closed list has no visible text: its own text counts.
    if ((await option.getAttribute("textContent")) === text) {
      await option.click();
      return;
    }
  }
  throw new Error(`the list "${label}" has no option "${text}"`);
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

export async function eventually<T>(read: () => T | Promise<T>, expected: T, timeoutMs = WAIT_MS): Promise<void> {
  let last: T | undefined;
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    last = await read();
    try {
      expect(last).toEqual(expected);
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
