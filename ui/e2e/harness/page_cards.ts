// The page cards of the page-tool screens' grid.
//
//   await card(app, page)            the card whose badge shows `page`, once
//                                    it is shown (cards fade in) with its
//                                    page image in place
//   await cardPages(app, count?)     the cards' badge numbers in display order,
//                                    once `count` cards are shown
//   await cardImagesShown(app, count) waits until `count` cards show their page
//                                    image (a card's size settles with it)
//   await cardAction(app, page, label)  hovers the card with the pointer and
//                                    clicks its action button (tooltip `label`)

import { By, type WebElement } from "selenium-webdriver";

import type { App } from "./app";
import { realMouseHover } from "./pointer";

// Runs in the page: the card whose badge shows the page, once its image (or
// the sign that it has none) has taken the placeholder's place. Until then
// the grid's rows may still change height, and a click aimed at the card
// could land beside it.
const SETTLED_CARD = `
  const card = [...document.querySelectorAll(".thumb-card")].find(
    (element) => element.querySelector(".thumb-badge")?.textContent === String(arguments[0]));
  if (!card || card.querySelector(".thumb-img-placeholder")) return null;
  const image = card.querySelector("img.thumb-img");
  return !image || (image.complete && image.naturalWidth > 0) ? card : null;
`;

export async function card(app: App, page: number): Promise<WebElement> {
  return app.driver.wait(async () => {
    const found = (await app.driver.executeScript(SETTLED_CARD, page)) as WebElement | null;
    return found && (await found.isDisplayed()) ? found : undefined;
  }, 15_000) as Promise<WebElement>;
}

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

export async function cardImagesShown(app: App, count: number): Promise<void> {
  await app.driver.wait(
    async () =>
      (await app.driver.executeScript(
        `return [...document.querySelectorAll(".thumb-card img.thumb-img")].filter((image) => image.complete && image.naturalWidth > 0).length`,
      )) === count,
    15_000,
  );
}

export async function cardAction(app: App, page: number, label: string): Promise<void> {
  const target = await card(app, page);
  await realMouseHover(app, target);
  await target.findElement(By.css(`button[aria-label='${label}']`)).click();
}
