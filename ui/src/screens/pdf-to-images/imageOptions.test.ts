import { describe, expect, it } from "vitest";
import { convertLabel, imagesFolder, RESOLUTIONS, revealedImage } from "./imageOptions";

describe("PDF to images options", () => {
  it.each([
    ["/home/ann/report.pdf", "/home/ann/pdf_images"],
    ["C:\\Docs\\report.pdf", "C:\\Docs/pdf_images"],
    ["/report.pdf", "/pdf_images"],
    ["/home/ann/báo cáo.v2.PDF", "/home/ann/pdf_images"],
  ])("images of %s go to %s", (pdf, folder) => {
    expect(imagesFolder(pdf)).toBe(folder);
  });

  it("labels the formats and resolutions as the buttons show them", () => {
    expect([convertLabel("png"), convertLabel("jpg")]).toEqual(["Convert to PNG", "Convert to JPG"]);
    expect(RESOLUTIONS.map((choice) => [choice.value, choice.label])).toEqual([
      [72, "72 DPI"],
      [150, "150 DPI"],
      [300, "300 DPI"],
    ]);
  });

  it("reveals the first image, or nothing when none was written", () => {
    expect(revealedImage(["/d/pdf_images/a_page_1.png", "/d/pdf_images/a_page_2.png"])).toBe("/d/pdf_images/a_page_1.png");
    expect(revealedImage([])).toBe("");
  });
});
