import { describe, expect, it } from "vitest";
import { ascending, toggledPage } from "../../components/pageGridRules";
import { pageCountText, selectedCountText } from "./selectionRules";

describe("page selection", () => {
  it("sends pages marked in any order in ascending order", () => {
    let marked: ReadonlySet<number> = new Set();
    for (const page of [5, 2, 9, 10]) marked = toggledPage(marked, page);
    expect(ascending(marked)).toEqual([2, 5, 9, 10]);
  });

  it("unmarks a page clicked twice", () => {
    const once = toggledPage(new Set([1]), 4);
    expect(ascending(toggledPage(once, 4))).toEqual([1]);
    expect(ascending(once)).toEqual([1, 4]);
  });

  it("counts pages", () => {
    expect([pageCountText(1), pageCountText(2), selectedCountText(3)]).toEqual(["1 page", "2 pages", "(3 selected)"]);
  });
});
