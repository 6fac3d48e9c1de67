import { describe, expect, it } from "vitest";
import { isTextEntered, OPACITY_PERCENT, opacityOf, opacityPercent, WATERMARK_ANGLES } from "./watermarkOptions";

describe("watermark options", () => {
  it.each([
    [OPACITY_PERCENT.min, 0.05],
    [30, 0.3],
    [7, 0.07],
    [OPACITY_PERCENT.max, 1],
  ])("slider at %i sends opacity %d and shows it again", (percent, opacity) => {
    expect(opacityOf(percent)).toBe(opacity);
    expect(opacityPercent(opacityOf(percent))).toBe(percent);
  });

  it("offers the five angles with degree signs", () => {
    expect(WATERMARK_ANGLES.map((angle) => angle.label)).toEqual(["0°", "30°", "45°", "60°", "90°"]);
  });

  it.each([
    ["CONFIDENTIAL", true],
    ["  BẢN NHÁP  ", true],
    ["   ", false],
    ["", false],
  ])("%j counts as entered: %s", (text, entered) => {
    expect(isTextEntered(text)).toBe(entered);
  });
});
