import { describe, expect, it } from "vitest";
import type { CompareResult } from "../../services/pdfService";
import { changeCountText, diffRows, isIdentical, pageCountText } from "./compareReport";

describe("compare report", () => {
  it("lists removed lines before added ones, an empty line as a blank", () => {
    expect(diffRows({ page: 2, removed: ["old line", ""], added: ["new line"] })).toEqual([
      { kind: "removed", text: "old line" },
      { kind: "removed", text: " " },
      { kind: "added", text: "new line" },
    ]);
    expect(diffRows({ page: 1, removed: [], added: ["only added"] }).map((row) => row.kind)).toEqual(["added"]);
  });

  it("summarises pages and changes", () => {
    const report: CompareResult = { total_pages_a: 3, total_pages_b: 4, diffs: [], total_changes: 120, message: "" };
    expect([pageCountText("A", 3), pageCountText("B", 4), changeCountText(report)]).toEqual([
      "File A: 3 pages",
      "File B: 4 pages",
      "120 changes",
    ]);
    expect(isIdentical(report)).toBe(false);
    expect(isIdentical({ ...report, total_changes: 0 })).toBe(true);
  });
});
