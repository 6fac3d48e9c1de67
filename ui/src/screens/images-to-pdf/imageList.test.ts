import { describe, expect, it } from "vitest";
import { combinedPdfPath, convertLabel, moved, selectedText, withImages, without } from "./imageList";

const paths = (list: { path: string }[]) => list.map((entry) => entry.path);

describe("image list", () => {
  const list = withImages([], ["/a/1.png", "/b/2.jpg", "C:\\c\\3.JPEG"]);

  it("names each entry by its file name and keeps duplicates", () => {
    const twice = withImages(list, ["/a/1.png"]);
    expect(twice.map((entry) => entry.name)).toEqual(["1.png", "2.jpg", "3.JPEG", "1.png"]);
    expect(new Set(twice.map((entry) => entry.key)).size).toBe(4);
  });

  it.each([
    [0, -1, ["/a/1.png", "/b/2.jpg", "C:\\c\\3.JPEG"]],
    [0, 1, ["/b/2.jpg", "/a/1.png", "C:\\c\\3.JPEG"]],
    [2, -1, ["/a/1.png", "C:\\c\\3.JPEG", "/b/2.jpg"]],
    [2, 1, ["/a/1.png", "/b/2.jpg", "C:\\c\\3.JPEG"]],
  ] as const)("moving entry %i by %i gives %o", (index, offset, expected) => {
    expect(paths(moved(list, index, offset))).toEqual(expected);
  });

  it("removes one entry and keeps the others' order", () => {
    expect(paths(without(list, 1))).toEqual(["/a/1.png", "C:\\c\\3.JPEG"]);
    expect(without(without(without(list, 0), 0), 0)).toEqual([]);
  });

  it("writes the PDF beside the image that stands first", () => {
    expect(combinedPdfPath(list)).toBe("/a/images_combined.pdf");
    expect(combinedPdfPath(moved(list, 0, 1))).toBe("/b/images_combined.pdf");
    expect(combinedPdfPath(moved(moved(list, 2, -1), 1, -1))).toBe("C:\\c/images_combined.pdf");
  });

  it.each([
    [1, "Convert 1 image to PDF", "1 images selected"],
    [3, "Convert 3 images to PDF", "3 images selected"],
  ])("%i entries read %s and %s", (count, button, subtitle) => {
    expect(convertLabel(count)).toBe(button);
    expect(selectedText(count)).toBe(subtitle);
  });
});
