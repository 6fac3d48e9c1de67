import { LoaderCircle } from "lucide-react";

/** Where a page image will stand while it is being made: a page-shaped box with a spinner. */
export function PagePending({ label = "Loading page..." }: { label?: string }) {
  return (
    <div
      aria-busy="true"
      aria-label={label}
      className="flex aspect-[210/297] w-full items-center justify-center rounded-lg border border-border bg-bg-card text-accent"
    >
      <LoaderCircle size={28} className="animate-spin" />
    </div>
  );
}
