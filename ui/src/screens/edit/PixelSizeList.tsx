import { ChevronDown } from "lucide-react";

/**
 * A list of sizes shown as "16px". Drawn by the page, not the toolkit: the
 * toolkit's own list box ignores the theme's colours.
 */
export function PixelSizeList({
  label,
  values,
  value,
  onChange,
}: {
  label: string;
  values: readonly number[];
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <span className="relative inline-flex shrink-0">
      <select
        aria-label={label}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
        className="appearance-none rounded-md border border-border bg-bg-tertiary py-1 pr-6 pl-2 text-xs text-text-primary outline-none focus:border-accent"
      >
        {values.map((entry) => (
          <option key={entry} value={entry}>
            {entry}px
          </option>
        ))}
      </select>
      <ChevronDown size={12} className="pointer-events-none absolute top-1/2 right-1.5 -translate-y-1/2 text-text-muted" />
    </span>
  );
}
