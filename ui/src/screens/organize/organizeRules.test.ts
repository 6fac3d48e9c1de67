import { describe, expect, it } from "vitest";
import { droppedOrder } from "../../components/pageGridRules";
import { cardsInOrder, rotateButtonText } from "./organizeRules";

const cards = [1, 2, 3, 4, 5].map((page) => ({ page, base64: "", width: 200, height: 283 }));
const pagesOf = (list: { page: number }[]) => list.map((card) => card.page);

describe("organize order", () => {
  it("follows a drop of the first card of four on the third", () => {
    const four = cards.slice(0, 4);
    expect(pagesOf(cardsInOrder(four, droppedOrder(pagesOf(four), 0, 2)!))).toEqual([2, 3, 1, 4]);
  });

  it("keeps deleted pages out and drops numbers without a card", () => {
    const left = cards.filter((card) => card.page !== 2 && card.page !== 4);
    expect(pagesOf(left)).toEqual([1, 3, 5]);
    expect(pagesOf(cardsInOrder(left, [5, 2, 1, 3]))).toEqual([5, 1, 3]);
  });
});

describe("rotate button", () => {
  it.each([
    [0, 90, "Rotate all pages 90°"],
    [1, 180, "Rotate 1 pages 180°"],
    [3, 270, "Rotate 3 pages 270°"],
  ] as const)("%i selected at %i reads %s", (count, degrees, text) => {
    expect(rotateButtonText(count, degrees)).toBe(text);
  });
});
