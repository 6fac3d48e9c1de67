import { describe, expect, it } from "vitest";
import { htmlOutputPath, isGiven, sourceOf } from "./htmlSource";

describe("HTML to PDF source", () => {
  const texts = { url: "  https://example.com/a ", html: "<p>Xin chào</p>" };

  it("uses only the active mode's text, untrimmed", () => {
    expect(sourceOf("url", texts)).toBe("  https://example.com/a ");
    expect(sourceOf("html", texts)).toBe("<p>Xin chào</p>");
  });

  it.each([
    ["", false],
    ["   \n\t", false],
    [" x ", true],
    ["<br>", true],
  ])("%j counts as given: %s", (source, given) => {
    expect(isGiven(source)).toBe(given);
  });

  it.each([
    ["/home/ann", "/home/ann/Downloads/html_output.pdf"],
    ["C:\\Users\\ann", "C:\\Users\\ann/Downloads/html_output.pdf"],
  ])("prints into the Downloads of %s", (home, output) => {
    expect(htmlOutputPath(home)).toBe(output);
  });
});
