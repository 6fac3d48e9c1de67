import { describe, expect, it } from "vitest";
import { DEFAULT_LEVEL_INDEX, levelArgument, PDFA_LEVEL_OPTIONS } from "./pdfaLevels";

describe("PDF/A levels", () => {
  it("defaults to PDF/A-2b, sent as part 2 and conformance B", () => {
    expect(PDFA_LEVEL_OPTIONS[DEFAULT_LEVEL_INDEX].label).toBe("PDF/A-2b");
    expect(levelArgument(DEFAULT_LEVEL_INDEX)).toEqual({ part: 2, conformance: "B" });
  });

  // The command names its result "PDF/A-" + part + the lower-case letter:
  // each label must be what the user gets back.
  it.each(PDFA_LEVEL_OPTIONS.map((option, index) => [option.label, index] as const))(
    "%s is sent as its own part and letter",
    (label, index) => {
      const level = levelArgument(index);
      expect(Object.keys(level)).toEqual(["part", "conformance"]);
      expect(`PDF/A-${level.part}${level.conformance.toLowerCase()}`).toBe(label);
      expect(level.conformance).toMatch(/^[ABU]$/);
    },
  );
});
