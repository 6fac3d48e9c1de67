// Steps the page-tool end-to-end tests share: opening a tool, choosing
// files, finding page cards and buttons, and reading what a run left behind.

import { By, type WebElement } from "selenium-webdriver";
import type { App } from "./harness/app";

export { history, type StoredRecord as HistoryEntry } from "./harness/forms";

/** Back to the dashboard through the screen's back button (a new screen starts empty). */
export async function goHome(app: App): Promise<void> {
  const back = await app.driver.findElements(By.css("header button[aria-label='Back']"));
  if (back.length > 0) await back[0].click();
}

/** Opens a tool from the dashboard by its title. */
export async function openTool(app: App, title: string): Promise<void> {
  await app.clickText(title);
  await app.driver.wait(async () => (await app.driver.findElements(By.xpath(`//header//h1[.="${title}"]`))).length > 0, 10_000);
}

/** Answers the open dialog with `answer` and clicks the file zone. */
export async function chooseFiles(app: App, answer: string | string[]): Promise<void> {
  app.answerDialogs(answer);
  const texts = ["Click to select a PDF file", "Click to select PDF files", "Add more files", "Click to replace"];
  const zone = await app.driver.wait(
    async () =>
      (await app.driver.findElements(By.xpath(`//button[${texts.map((text) => `.//span[.="${text}"]`).join(" or ")}]`)))[0],
    10_000,
  );
  await zone.click();
}

/**
 * The button whose whole text is `text` (waits until it is shown); the last
 * of several, which is the screen's action button when a mode button reads
 * the same ("Split all pages").
 */
export async function button(app: App, text: string): Promise<WebElement> {
  const found = await app.driver.wait(async () => {
    const buttons = await app.driver.findElements(By.xpath(`//button[normalize-space(.)="${text}"]`));
    let shown: WebElement | undefined;
    for (const candidate of buttons) if (await candidate.isDisplayed()) shown = candidate;
    return shown;
  }, 10_000).catch(async () => {
    throw new Error(`no button "${text}"; the page shows:\n${await app.visibleText()}`);
  });
  return found!;
}

export async function clickButton(app: App, text: string): Promise<void> {
  await (await button(app, text)).click();
}

/** The page card whose badge shows `page`, once it is shown (cards fade in). */
export async function card(app: App, page: number): Promise<WebElement> {
  return app.driver.wait(async () => {
    const found = await app.driver.findElements(
      By.xpath(`//div[contains(@class,'thumb-card')][div[@class='thumb-badge' and .='${page}']]`),
    );
    return found.length > 0 && (await found[0].isDisplayed()) ? found[0] : undefined;
  }, 15_000) as Promise<WebElement>;
}

/** The badge numbers of the cards, in display order, once `count` cards are shown. */
export async function cardPages(app: App, count?: number): Promise<number[]> {
  let pages: number[] = [];
  await app.driver.wait(async () => {
    // The text as it stands, also while a card still fades in.
    const badges = await app.driver.findElements(By.css(".thumb-card .thumb-badge"));
    pages = await Promise.all(badges.map(async (badge) => Number(await badge.getAttribute("textContent"))));
    return count === undefined ? pages.length > 0 : pages.length === count;
  }, 15_000);
  return pages;
}

export async function isSelected(element: WebElement): Promise<boolean> {
  return (await element.getAttribute("aria-pressed")) === "true";
}

/** The text of the error box, or null while none is shown. */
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

/** Waits for the success box and returns its first line (the native message). */
export async function successMessage(app: App): Promise<string> {
  const box = await app.driver
    .wait(async () => (await app.driver.findElements(By.css("[role=status]")))[0], 60_000)
    .catch(async () => {
      throw new Error(`no success box; the page shows:\n${await app.visibleText()}`);
    });
  return ((await box.findElement(By.css("p")).getAttribute("textContent")) ?? "").trim();
}

/** The last save dialog's suggested name. */
export function lastSaveName(app: App): string | null | undefined {
  return app.dialogLog().filter((call) => call.kind === "save").at(-1)?.defaultPath;
}

/** The file manager saw a request to show `path`. */
export function wasShown(app: App, path: string): boolean {
  const uri = "file://" + path.split("/").map(encodeURIComponent).join("/");
  return app.shownItems().some((item) => item === uri || decodeURIComponent(item) === "file://" + path);
}

/**
 * Drags one element onto another with the pointer, through the driver's
 * input actions (real pointer events in the window): press, a few pixels of
 * travel, the move onto the target, release.
 */
export async function dragOnto(app: App, from: WebElement, to: WebElement): Promise<void> {
  await app.driver
    .actions({ async: true })
    .move({ origin: from })
    .press()
    .move({ origin: from, x: 12, y: 12, duration: 100 })
    .move({ origin: to, duration: 300 })
    .pause(100)
    .release()
    .perform();
}

/** Hovers the card of `page` and clicks its action button (tooltip `label`). */
export async function cardAction(app: App, page: number, label: string): Promise<void> {
  const target = await card(app, page);
  await app.driver.actions({ async: true }).move({ origin: target }).perform();
  await target.findElement(By.css(`button[aria-label='${label}']`)).click();
}
