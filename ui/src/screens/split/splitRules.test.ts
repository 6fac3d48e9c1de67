import { describe, expect, it } from "vitest";
import { rangeLabel, rangePairs, splitButtonText, splitOutputFolder, splitRanges } from "./splitRules";

describe("split ranges", () => {
  it.each([
    [[2, 5], 8, ["Pages 1–2", "Pages 3–5", "Pages 6–8"]],
    [[1, 2], 8, ["Page 1", "Page 2", "Pages 3–8"]],
    [[5, 2], 8, ["Pages 1–2", "Pages 3–5", "Pages 6–8"]],
    [[], 8, ["Pages 1–8"]],
    [[], 1, ["Page 1"]],
    [[7], 8, ["Pages 1–7", "Page 8"]],
  ])("points %j of %i pages make %j", (points, pages, labels) => {
    expect(splitRanges(new Set(points), pages).map(rangeLabel)).toEqual(labels);
  });

  it("ignores points that cut nothing, and k points give k + 1 ranges", () => {
    expect(rangePairs(splitRanges(new Set([0, 3, 8, 9]), 8))).toEqual([
      [1, 3],
      [4, 8],
    ]);
  });

  it("builds the button text from the mode", () => {
    expect(splitButtonText("all", 3)).toBe(" Split all pages");
    expect(splitButtonText("custom", 0)).toBe(" Split into 1 files");
    expect(splitButtonText("custom", 2)).toBe(" Split into 3 files");
  });
});

describe("split output folder", () => {
  it.each([
    ["/home/an/docs/report.pdf", "/home/an/docs/split_output"],
    ["C:\\Users\\An\\report.pdf", "C:\\Users\\An/split_output"],
    ["/report.pdf", "/split_output"],
  ])("%s writes into %s", (input, folder) => {
    expect(splitOutputFolder(input)).toBe(folder);
  });
});
