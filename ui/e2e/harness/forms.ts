// Working a screen's controls as a user does, for tests on app.ts.
//
//   await openTool(app, title)         from any screen: home, then the tool's
//                                      card; waits until a tool screen is shown
//   await goHome(app)                  leaves the screen by its back button
//                                      (a new screen starts empty)
//   await chooseFiles(app, answer)     clicks the screen's file zone, the open
//                                      dialog answering `answer` (a path or a
//                                      list of paths)
//   await choosePdf(app, path)         chooses one PDF and waits until the
//                                      screen holds it
//   await openToolWithPdf(app, title, path)  both
//   await previewShown(app)            waits until the screen shows the
//                                      chosen PDF in its preview
//   await button(app, text)            the visible <button> whose whole text,
//                                      else whose accessible name (aria-label),
//                                      is `text`; the last of several, which is
//                                      the screen's action button when a mode
//                                      button reads the same ("Split all pages")
//   await clickButton(app, text)       clicks it
//   await isButtonEnabled(app, text)   whether it can be pressed
//   await isPressed(app, text)         a toggle button's aria-pressed state
//   await isSelected(element)          the same of an element (a page card)
//   await typeInto(app, label, text)   replaces the text of the input or text
//                                      area named `label` (aria-label) by typing
//   await valueOf(app, label)          that control's current value
//   await slideTo(app, label, value)   moves the slider named `label` with the
//                                      keyboard (Home, then arrow steps)
//   await selectOption(app, label, text)  picks an option of a drop-down list
//   await eventually(read, expected)   waits until read() equals expected

import { By, Key, type WebElement } from "selenium-webdriver";
import { expect } from "vitest";

import type { App } from "./app";

const WAIT_MS = 10_000;

// Runs in the page: the visible buttons whose whole text (white space
// collapsed) is the given text, else those it names by aria-label. One call,
// so a re-render between looking and reading cannot leave a stale element.
const FIND_BUTTONS = `
  const wanted = arguments[0];
  const shown = [...document.querySelectorAll("button")].filter((button) =>
    button.getClientRects().length > 0 && getComputedStyle(button).visibility !== "hidden");
  const byText = shown.filter((button) => (button.innerText || "").replace(/\\s+/g, " ").trim() === wanted);
  return byText.length > 0 ? byText : shown.filter((button) => button.getAttribute("aria-label") === wanted);
`;

export async function button(app: App, text: string, timeoutMs = WAIT_MS): Promise<WebElement> {
  let found: WebElement | undefined;
  await app.driver
    .wait(async () => {
      found = ((await app.driver.executeScript(FIND_BUTTONS, text)) as WebElement[]).at(-1);
      return found !== undefined;
    }, timeoutMs)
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
  // A card's title may be shorter than its screen's ("Watermark", "Add
  // Watermark"): the screen's header is what shows it opened.
  await app.driver
    .wait(async () => (await app.driver.findElements(By.css("header h1"))).length > 0, WAIT_MS)
    .catch(async () => {
      throw new Error(`the screen "${title}" did not open; the page shows:\n${await app.visibleText()}`);
    });
}

export async function goHome(app: App): Promise<void> {
  const back = await app.driver.findElements(By.css("header button[aria-label='Back']"));
  if (back.length > 0) await back[0].click();
}

const FILE_ZONE_TEXTS = ["Click to select a PDF file", "Click to select PDF files", "Add more files", "Click to replace"];

export async function chooseFiles(app: App, answer: string | string[]): Promise<void> {
  app.answerDialogs(answer);
  const zone = await app.driver
    .wait(async () => {
      const spans = FILE_ZONE_TEXTS.map((text) => `.//span[.="${text}"]`).join(" or ");
      return (await app.driver.findElements(By.xpath(`//button[${spans}]`)))[0];
    }, WAIT_MS)
    .catch(async () => {
      throw new Error(`no file zone; the page shows:\n${await app.visibleText()}`);
    });
  await zone.click();
}

export async function choosePdf(app: App, path: string): Promise<void> {
  await chooseFiles(app, path);
  await app.waitForText("Click to replace");
}

export async function openToolWithPdf(app: App, title: string, path: string): Promise<void> {
  await openTool(app, title);
  await choosePdf(app, path);
}

// The file is read and handed to the web view's viewer: allow a loaded machine.
export async function previewShown(app: App, timeoutMs = 30_000): Promise<void> {
  await app.driver.wait(
    async () => (await app.driver.findElements(By.css("iframe[title='PDF Preview']"))).length === 1,
    timeoutMs,
  );
}

export async function clickButton(app: App, text: string): Promise<void> {
  await (await button(app, text)).click();
}

export async function isButtonEnabled(app: App, text: string): Promise<boolean> {
  return (await button(app, text)).isEnabled();
}

export async function isPressed(app: App, text: string): Promise<boolean> {
  return isSelected(await button(app, text));
}

export async function isSelected(element: WebElement): Promise<boolean> {
  return (await element.getAttribute("aria-pressed")) === "true";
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
