import { describe, expect, it } from "vitest";
import { canSign, placementAt, signatureOptions } from "./signRules";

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
