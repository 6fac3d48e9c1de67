import { describe, expect, it } from "vitest";
import { htmlOutputPath, isGiven, sourceOf } from "./htmlSource";

describe("HTML to PDF source", () => {
  const texts = { url: "\u00a0 https://example.com/a b\n", html: "  <p>Xin chào</p>\n" };

  it("uses only the active mode's text, an address without its surrounding blanks", () => {
    expect(sourceOf("url", texts)).toBe("https://example.com/a b");
    expect(sourceOf("html", texts)).toBe("  <p>Xin chào</p>\n");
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
