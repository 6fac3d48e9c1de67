export type OrganizeMode = "reorder" | "rotate";
export const ANGLES = [90, 180, 270] as const;
export type Angle = (typeof ANGLES)[number];

/** The cards in the given order of page numbers; a number without a card is dropped. */
export function cardsInOrder<Card extends { page: number }>(cards: readonly Card[], order: readonly number[]): Card[] {
  const byPage = new Map(cards.map((card) => [card.page, card]));
  return order.flatMap((page) => {
    const card = byPage.get(page);
    return card ? [card] : [];
  });
}

/** "Rotate all pages 90°", "Rotate 2 pages 180°". */
export function rotateButtonText(selectedCount: number, degrees: Angle): string {
  return `Rotate ${selectedCount > 0 ? `${selectedCount} pages` : "all pages"} ${degrees}°`;
}
