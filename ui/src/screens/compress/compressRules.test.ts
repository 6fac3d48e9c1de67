import { describe, expect, it } from "vitest";
import { formatFileSize } from "../../components/fileSize";
import { savedBarWidth, savedText } from "./compressRules";

describe("sizes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1280, "1.3 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [5_347_738, "5.1 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("saving", () => {
  it.each([
    [42.26, 42.26, "42.3%"],
    [0, 3, "0.0%"],
    [2.99, 3, "3.0%"],
    [-12.34, 3, "-12.3%"],
  ])("%f draws %f of the bar and reads %s", (saved, width, text) => {
    expect(savedBarWidth(saved)).toBe(width);
    expect(savedText(saved)).toBe(text);
  });
});
