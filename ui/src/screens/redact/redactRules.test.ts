import { describe, expect, it } from "vitest";
import { countLine, redactionResult, withTerm } from "./redactRules";

describe("redaction terms", () => {
  it.each<[string, string[], string, string[] | null]>([
    ["a trimmed term is appended", ["alpha"], "  beta \t", ["alpha", "beta"]],
    ["the same term again adds nothing", ["alpha", "beta"], " beta", null],
    ["another letter case is a second term", ["secret"], "Secret", ["secret", "Secret"]],
    ["blank adds nothing", ["alpha"], "   ", null],
    ["empty adds nothing", [], "", null],
    ["inner spaces stay", [], " số tài khoản ", ["số tài khoản"]],
  ])("%s", (_, terms, typed, expected) => {
    const before = [...terms];
    expect(withTerm(terms, typed)).toEqual(expected);
    expect(terms).toEqual(before);
  });

  it("shows the run's counts and message for the chosen path", () => {
    const reply = {
      output_path: "/out/a_redacted.pdf",
      total_redacted: 7,
      total_pages: 4,
      attachments_removed: 1,
      message: "Đã bôi đen 7 vị trí trên 4 trang! Đã xóa 1 tệp đính kèm có chứa từ khóa.",
    };
    expect(redactionResult("/out/a_redacted.pdf", { ...reply, output_path: "/out/other.pdf" })).toEqual(reply);
    expect(countLine(7, 4)).toBe("7 occurrences on 4 pages");
  });
});
