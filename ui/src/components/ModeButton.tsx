import type { LucideIcon } from "lucide-react";

/** One of a row of mode buttons; the active one is filled with the accent colour. */
export function ModeButton({
  icon: Icon,
  label,
  active,
  onClick,
}: {
  icon?: LucideIcon;
  label: string;
  active: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`flex items-center justify-center gap-1.5 rounded-lg px-3.5 py-2 text-xs font-medium transition-colors ${
        active ? "bg-accent text-white" : "bg-bg-tertiary text-text-secondary hover:bg-bg-elevated hover:text-text-primary"
      }`}
    >
      {Icon && <Icon size={13} />}
      {label}
    </button>
  );
}
