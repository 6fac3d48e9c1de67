import type { ReactNode } from "react";
import { ModeButton } from "./ModeButton";

// The option controls of the tool screens: a card of labelled rows, a row of
// toggle buttons of which one is chosen, and a slider with its value.

export function OptionCard({ children }: { children: ReactNode }) {
  return <div className="flex flex-col gap-4 rounded-xl border border-border bg-bg-card p-5">{children}</div>;
}

/** A labelled option; `value` stands at the right of the label (a slider's current value). */
export function OptionField({ label, value, children }: { label: string; value?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-baseline justify-between gap-3">
        <span className="text-xs font-medium text-text-secondary">{label}</span>
        {value !== undefined && <span className="text-xs font-semibold text-text-primary tabular-nums">{value}</span>}
      </div>
      {children}
    </div>
  );
}

export interface Choice<Value> {
  value: Value;
  label: string;
}

/** Toggle buttons, the chosen one filled with the accent colour; in a grid when `columns` is given, else a wrapping row. */
export function ChoiceButtons<Value extends string | number>({
  choices,
  chosen,
  onChoose,
  columns,
}: {
  choices: readonly Choice<Value>[];
  chosen: Value;
  onChoose: (value: Value) => void;
  columns?: 2 | 3 | 4 | 5;
}) {
  // Whole class names, so that the style sheet generator finds them.
  const grid = { 2: "grid grid-cols-2", 3: "grid grid-cols-3", 4: "grid grid-cols-4", 5: "grid grid-cols-5" };
  return (
    <div className={`${columns ? grid[columns] : "flex flex-wrap"} gap-2`}>
      {choices.map((choice) => (
        <ModeButton
          key={choice.value}
          label={choice.label}
          active={choice.value === chosen}
          onClick={() => onChoose(choice.value)}
        />
      ))}
    </div>
  );
}

/** A slider over whole steps. */
export function RangeSlider({
  label,
  min,
  max,
  value,
  onChange,
}: {
  label: string;
  min: number;
  max: number;
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <input
      type="range"
      aria-label={label}
      min={min}
      max={max}
      step={1}
      value={value}
      onChange={(event) => onChange(Number(event.target.value))}
      className="w-full accent-accent"
    />
  );
}

export const textInputClass =
  "w-full rounded-lg border border-border bg-bg-tertiary px-3 py-2.5 text-sm text-text-primary placeholder:text-text-muted/60 focus:border-accent focus:ring-1 focus:ring-accent/30 focus:outline-none";

/** A masked password input. Nothing typed here is remembered by the web view. */
export function PasswordInput({
  label,
  placeholder,
  value,
  onChange,
}: {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <input
      type="password"
      aria-label={label}
      autoComplete="off"
      spellCheck={false}
      placeholder={placeholder}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={textInputClass}
    />
  );
}
