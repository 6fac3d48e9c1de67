import { describe, expect, it } from "vitest";
import { canSign, keptOnPage, placementAt, SIGNATURE_STYLES, signatureFace, signatureOptions } from "./signRules";

describe("signature placement and options", () => {
  const box = { left: 10, top: 20, width: 600, height: 800 };

  it.each([
    ["top-left corner", 10, 20, { x: 0, y: 0 }],
    ["very right edge", 610, 420, { x: 1, y: 0.5 }],
    ["beyond the bottom-right", 700, 900, { x: 1, y: 1 }],
    ["left of and above the image", 0, 0, { x: 0, y: 0 }],
    ["inside", 160, 220, { x: 0.25, y: 0.25 }],
  ])("a click at the %s", (_, clientX, clientY, expected) => {
    expect(placementAt(box, clientX, clientY)).toEqual(expected);
  });

  it("sends the trimmed name, style, colour, size 36, the page and the fractions in field order", () => {
    const options = signatureOptions("  Nguyễn Thị Hồng Nhung \t", 3, "green", 2, { x: 0.25, y: 0.75 });
    expect(JSON.stringify(options)).toBe(
      '{"signer_name":"Nguyễn Thị Hồng Nhung","font_style":3,"color":"green","font_size":36,"page":2,"x_percent":0.25,"y_percent":0.75}',
    );
    expect(signatureOptions("A", 0, "black", undefined, { x: 0, y: 0 }).page).toBe(1);
  });

  it.each([
    [true, { x: 0.5, y: 0.5 }, "An", true],
    [true, { x: 0.5, y: 0.5 }, " \t ", false],
    [true, null, "An", false],
    [false, { x: 0.5, y: 0.5 }, "An", false],
  ])("file %s, placement %o, name %j: run allowed %s", (hasFile, placement, name, allowed) => {
    expect(canSign(hasFile, placement, name)).toBe(allowed);
  });
});

describe("the signature's face and room on the page", () => {
  it.each([
    ["Anna Schmidt", "standard"],
    ["François Müller – Ørsted “Œuvre” €", "standard"],
    ["Nguyễn Văn Ánh", "unicode"],
    ["Łukasz", "unicode"],
    ["王小明", "unicode"],
  ] as const)("%j is drawn in the %s face", (name, kind) => {
    for (const style of SIGNATURE_STYLES) expect(signatureFace(style, name)).toBe(style[kind]);
  });

  const a4 = { width: 595, height: 842 };
  // A name 238 points wide (0.4 of the width), 30 above and 10 below its
  // baseline; 3.6 points (a tenth of its size) kept free at the edges.
  const name = { width: 238, above: 30, below: 10 };
  it.each([
    ["fits where it was placed", { x: 0.3, y: 0.5 }, { x: 0.3, y: 0.5 }],
    ["would run past the right edge", { x: 0.9, y: 0.5 }, { x: 0.6 - 3.6 / 595, y: 0.5 }],
    ["would stand above the top", { x: 0, y: 0 }, { x: 0, y: 33.6 / 842 }],
    ["would hang below the bottom", { x: 1, y: 1 }, { x: 0.6 - 3.6 / 595, y: 1 - 13.6 / 842 }],
  ])("a name that %s", (_, placed, kept) => {
    const result = keptOnPage(placed, name, a4);
    expect(result.placement.x).toBeCloseTo(kept.x, 9);
    expect(result.placement.y).toBeCloseTo(kept.y, 9);
    expect(result.cut).toBe(false);
  });

  it("starts a name wider than the page at its left edge and says it is cut", () => {
    expect(keptOnPage({ x: 0.5, y: 0.5 }, { ...name, width: 700 }, a4)).toEqual({ placement: { x: 0, y: 0.5 }, cut: true });
  });
});
