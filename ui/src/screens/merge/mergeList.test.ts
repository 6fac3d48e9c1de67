import { describe, expect, it } from "vitest";
import { listHeading, movedEntry, newEntry } from "./mergeList";

describe("merge list", () => {
  it.each([
    [0, 1, ["b", "a", "c"]],
    [2, -1, ["a", "c", "b"]],
    [0, -1, ["a", "b", "c"]],
    [2, 1, ["a", "b", "c"]],
  ] as const)("moving entry %i by %i gives %j", (index, step, expected) => {
    expect(movedEntry(["a", "b", "c"], index, step)).toEqual(expected);
  });

  it("keeps the same file twice as two entries", () => {
    const [first, second] = [newEntry("/d/a.pdf"), newEntry("/d/a.pdf")];
    expect(first.name).toBe("a.pdf");
    expect(first.id).not.toBe(second.id);
  });

  it("counts files in the heading", () => {
    expect([listHeading(1), listHeading(2)]).toEqual(["1 file selected", "2 files selected"]);
  });
});
