// The page cards of the page-tool screens' grid.
//
//   await card(app, page)            the card whose badge shows `page`, once
//                                    it is shown (cards fade in)
//   await cardPages(app, count?)     the cards' badge numbers in display order,
//                                    once `count` cards are shown
//   await cardImagesShown(app, count) waits until `count` cards show their page
//                                    image (a card's size settles with it)
//   await cardAction(app, page, label)  hovers the card with the pointer and
//                                    clicks its action button (tooltip `label`)

import { By, type WebElement } from "selenium-webdriver";

import type { App } from "./app";
import { realMouseHover } from "./pointer";

export async function card(app: App, page: number): Promise<WebElement> {
  return app.driver.wait(async () => {
    const found = await app.driver.findElements(
      By.xpath(`//div[contains(@class,'thumb-card')][div[@class='thumb-badge' and .='${page}']]`),
    );
    return found.length > 0 && (await found[0].isDisplayed()) ? found[0] : undefined;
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
