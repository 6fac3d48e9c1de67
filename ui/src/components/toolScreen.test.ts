import { describe, expect, it } from "vitest";
import { DEFAULT_ERROR, errorText, SHORT_ERROR } from "./errorText";
import { compressedName, editedPath, fileNameOf, lastPart, OUTPUT_SUFFIX, siblingPath, suggestedName } from "./fileNames";
import { stepOf } from "./ToolScreen";

describe("file names", () => {
  it.each([
    ["/home/an/report.pdf", "report.pdf"],
    ["C:\\Users\\An\\Báo cáo.PDF", "Báo cáo.PDF"],
    ["mixed/dir\\file.pdf", "file.pdf"],
    ["report.pdf", "report.pdf"],
    ["/home/an/folder/", "/home/an/folder/"],
  ])("%s is shown as %s", (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });

  it("history names have no fallback to the whole path", () => {
    expect(lastPart("/home/an/folder/")).toBe("");
    expect(lastPart("https://example.com/docs/page.html")).toBe("page.html");
  });

  it.each([
    ["report.pdf", OUTPUT_SUFFIX.removePages, "report_removed.pdf"],
    ["Report.PDF", OUTPUT_SUFFIX.removePages, "Report_removed.pdf"],
    ["scan", OUTPUT_SUFFIX.crop, "scan_cropped.pdf"],
    ["a.pdf.pdf", OUTPUT_SUFFIX.pdfa, "a.pdf_pdfa.pdf"],
    ["hợp đồng.pdf", OUTPUT_SUFFIX.sign, "hợp đồng_signed.pdf"],
  ])("%s with %s suggests %s", (name, suffix, expected) => {
    expect(suggestedName(name, suffix)).toBe(expected);
  });

  it.each([
    ["report.pdf", "report_compressed.pdf"],
    ["Report.PDF", "Report.PDF"],
    ["a.pdf.backup.pdf", "a_compressed.pdf.backup.pdf"],
    ["notes", "notes"],
  ])("compress suggests %s -> %s", (name, expected) => {
    expect(compressedName(name)).toBe(expected);
  });

  it.each([
    ["/home/an/a.png", "/home/an/images_combined.pdf"],
    ["C:\\Docs\\a.png", "C:\\Docs/images_combined.pdf"],
    ["/a.png", "/images_combined.pdf"],
    ["a.png", "images_combined.pdf"],
  ])("a file beside %s is %s", (path, expected) => {
    expect(siblingPath(path, "images_combined.pdf")).toBe(expected);
  });

  it("the editor keeps the whole path", () => {
    expect(editedPath("/home/an/Scan.Pdf")).toBe("/home/an/Scan_edited.pdf");
  });
});

describe("error text", () => {
  it.each([
    ["File không tồn tại: /x.pdf", DEFAULT_ERROR, "File không tồn tại: /x.pdf"],
    [new Error("boom"), DEFAULT_ERROR, "boom"],
    [{ message: "" }, DEFAULT_ERROR, DEFAULT_ERROR],
    [null, SHORT_ERROR, SHORT_ERROR],
    [42, DEFAULT_ERROR, DEFAULT_ERROR],
    ["", SHORT_ERROR, SHORT_ERROR],
  ])("%o shows %s", (rejection, fallback, expected) => {
    expect(errorText(rejection, fallback)).toBe(expected === DEFAULT_ERROR ? fallback : expected);
  });
});

describe("steps", () => {
  it("follow input and result", () => {
    expect([stepOf(false, false), stepOf(true, false), stepOf(true, true)]).toEqual([0, 1, 2]);
  });
});
