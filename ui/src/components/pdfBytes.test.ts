import { describe, expect, it } from "vitest";
import { base64Blob, looksLikeWholePdf } from "./pdfBytes";

const base64 = (text: string) => Buffer.from(text, "latin1").toString("base64");
const pdf = (body: string) => `%PDF-1.7\n%\xe2\xe3\xcf\xd3\n${body}\nstartxref\n9\n%%EOF\n`;

describe("a whole PDF for the preview", () => {
  it.each([
    ["a small PDF", pdf("1 0 obj <<>> endobj"), true],
    ["a large PDF", pdf("x".repeat(100_000)), true],
    ["junk before the header and after the end mark", `junk\n${pdf("")}\n\n`, true],
    ["a PDF cut short", pdf("x".repeat(100_000)).slice(0, 60_000), false],
    ["a large PDF whose only end mark is far from its end", pdf("") + "y".repeat(10_000), false],
    ["text named .pdf", "just some text\n", false],
    ["nothing", "", false],
  ])("%s: %s", (_, text, whole) => {
    expect(looksLikeWholePdf(base64(text))).toBe(whole);
  });

  it("is false for text that is not base64", () => {
    expect(looksLikeWholePdf("%PDF-1.7 not base64 %%EOF")).toBe(false);
  });
});

it("turns base64 text back into the same bytes, of the given type", async () => {
  const bytes = Uint8Array.from({ length: 256 }, (_, index) => index);
  const blob = base64Blob(Buffer.from(bytes).toString("base64"), "application/pdf");
  expect(blob.type).toBe("application/pdf");
  expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes);
});
