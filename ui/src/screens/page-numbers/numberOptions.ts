import type { Choice } from "../../components/OptionControls";

// The page-number options. "{n}" stands for the page's number and
// "{total}" for the page count; the command fills both in.

export const PAGE_NUMBER_POSITIONS: readonly Choice<string>[] = [
  { value: "bottom-center", label: "Bottom Center" },
  { value: "bottom-left", label: "Bottom Left" },
  { value: "bottom-right", label: "Bottom Right" },
  { value: "top-center", label: "Top Center" },
  { value: "top-left", label: "Top Left" },
  { value: "top-right", label: "Top Right" },
];

export const PAGE_NUMBER_FORMATS: readonly Choice<string>[] = [
  { value: "Page {n} of {total}", label: "Page 1 of 10" },
  { value: "{n}", label: "1" },
  { value: "{n}/{total}", label: "1/10" },
  { value: "- {n} -", label: "- 1 -" },
];

export const NUMBER_SIZE = { min: 6, max: 24 } as const;

export const DEFAULT_NUMBER_OPTIONS = {
  position: "bottom-center",
  format: "Page {n} of {total}",
  size: 10,
} as const;

/** The screen offers no choice of the first number. */
export const START_NUMBER = 1;
