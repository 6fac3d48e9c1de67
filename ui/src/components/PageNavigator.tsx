import { ChevronLeft, ChevronRight } from "lucide-react";

export interface PageNavigatorProps {
  /** 0-based index of the page in view. */
  index: number;
  count: number;
  onChange: (index: number) => void;
}

/** "Page 2 of 5" between previous and next buttons; nothing for a single page. */
export function PageNavigator({ index, count, onChange }: PageNavigatorProps) {
  if (count <= 1) return null;
  const button =
    "rounded-lg bg-bg-tertiary p-1.5 text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-40";
  return (
    <div className="mt-3 flex items-center justify-center gap-3">
      <button type="button" className={button} aria-label="Previous page" disabled={index <= 0} onClick={() => onChange(index - 1)}>
        <ChevronLeft size={16} />
      </button>
      <span className="text-xs text-text-secondary">
        Page {index + 1} of {count}
      </span>
      <button
        type="button"
        className={button}
        aria-label="Next page"
        disabled={index >= count - 1}
        onClick={() => onChange(index + 1)}
      >
        <ChevronRight size={16} />
      </button>
    </div>
  );
}
