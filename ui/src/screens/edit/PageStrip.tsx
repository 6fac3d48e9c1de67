import type { PageThumbnail } from "../../services/pdfService";

/** The column of page images; a mark under the pages that carry annotations. */
export function PageStrip({
  pages,
  current,
  annotated,
  onPick,
}: {
  pages: readonly PageThumbnail[];
  current: number;
  annotated: (index: number) => boolean;
  onPick: (index: number) => void;
}) {
  return (
    <nav className="flex w-24 shrink-0 flex-col gap-2 overflow-y-auto border-r border-border bg-bg-secondary/30 p-2">
      {pages.map((page, index) => (
        <button
          key={`${index}-${page.page}`}
          type="button"
          onClick={() => onPick(index)}
          aria-current={index === current ? "page" : undefined}
          className={`flex flex-col items-center gap-1 rounded-lg border-2 p-1 transition-colors ${
            index === current ? "border-accent" : "border-transparent hover:border-border-hover"
          }`}
        >
          <img src={`data:image/png;base64,${page.base64}`} alt={`Page ${index + 1}`} draggable={false} className="w-full rounded bg-white" />
          <span className="text-[10px] text-text-secondary">
            {index + 1}
            {annotated(index) && <span className="text-accent"> ●</span>}
          </span>
        </button>
      ))}
    </nav>
  );
}
