import type { Choice } from "../../components/OptionControls";

export const WATERMARK_ANGLES: readonly Choice<number>[] = [0, 30, 45, 60, 90].map((angle) => ({
  value: angle,
  label: `${angle}°`,
}));

export const WATERMARK_SIZE = { min: 12, max: 120 } as const;

/** The opacity slider in whole percent; its range is the one the command accepts (0.05 to 1). */
export const OPACITY_PERCENT = { min: 5, max: 100 } as const;

export const DEFAULT_WATERMARK = {
  text: "CONFIDENTIAL",
  size: 48,
  opacity: 0.3,
  angle: 45,
} as const;

export function opacityPercent(opacity: number): number {
  return Math.round(opacity * 100);
}

export function opacityOf(percent: number): number {
  return percent / 100;
}

/** A text of blanks only is no watermark; a given text is sent with its blanks. */
export function isTextEntered(text: string): boolean {
  return text.trim() !== "";
}
