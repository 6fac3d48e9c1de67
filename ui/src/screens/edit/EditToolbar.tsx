import { ChevronLeft, ChevronRight, PenLine, Trash2, Type, Undo2, type LucideIcon } from "lucide-react";
import type { EditMode } from "./canvasRules";
import { PixelSizeList } from "./PixelSizeList";
import { EDIT_COLORS, EDIT_FONT_SIZES, EDIT_LINE_WIDTHS } from "./editAnnotations";

export interface EditToolbarProps {
  mode: EditMode;
  color: string;
  fontSize: number;
  lineWidth: number;
  pageIndex: number;
  pageCount: number;
  /** Annotations on the page in view, and in the whole document. */
  pageEdits: number;
  totalEdits: number;
  labels: { addText: string; draw: string; undo: string; clear: string };
  onMode: (mode: EditMode) => void;
  onColor: (color: string) => void;
  onFontSize: (size: number) => void;
  onLineWidth: (width: number) => void;
  onUndo: () => void;
  onClear: () => void;
  onPage: (index: number) => void;
}

const iconButton =
  "flex size-8 shrink-0 items-center justify-center rounded-lg transition-colors disabled:cursor-not-allowed disabled:opacity-40";

function ToolButton({
  icon: Icon,
  label,
  active,
  disabled,
  onClick,
}: {
  icon: LucideIcon;
  label: string;
  active?: boolean;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={active}
      disabled={disabled}
      onClick={onClick}
      className={`${iconButton} ${
        active ? "bg-accent text-white" : "text-text-secondary hover:bg-bg-elevated hover:text-text-primary"
      }`}
    >
      <Icon size={16} />
    </button>
  );
}

/** Modes, colour, size or width, undo and clear, page turning and the edit count. */
export function EditToolbar(props: EditToolbarProps) {
  const { mode, color, pageIndex, pageCount, labels } = props;
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-border bg-bg-secondary/50 px-4 py-2">
      <ToolButton icon={Type} label={labels.addText} active={mode === "text"} onClick={() => props.onMode("text")} />
      <ToolButton icon={PenLine} label={labels.draw} active={mode === "draw"} onClick={() => props.onMode("draw")} />
      <span className="mx-1 h-6 w-px bg-border" />
      <div className="flex items-center gap-1.5">
        {EDIT_COLORS.map((swatch) => (
          <button
            key={swatch}
            type="button"
            title={swatch}
            aria-label={swatch}
            aria-pressed={color === swatch}
            onClick={() => props.onColor(swatch)}
            className={`size-5 shrink-0 rounded-full border-2 transition-transform ${color === swatch ? "scale-110 border-accent" : "border-border"}`}
            style={{ backgroundColor: swatch }}
          />
        ))}
      </div>
      {mode === "text" && <PixelSizeList label="Size" values={EDIT_FONT_SIZES} value={props.fontSize} onChange={props.onFontSize} />}
      {mode === "draw" && <PixelSizeList label="Width" values={EDIT_LINE_WIDTHS} value={props.lineWidth} onChange={props.onLineWidth} />}
      <div className="flex-1" />
      <ToolButton icon={Undo2} label={labels.undo} disabled={props.pageEdits === 0} onClick={props.onUndo} />
      <ToolButton icon={Trash2} label={labels.clear} disabled={props.pageEdits === 0} onClick={props.onClear} />
      <span className="mx-1 h-6 w-px bg-border" />
      <button
        type="button"
        aria-label="Previous page"
        disabled={pageIndex <= 0}
        onClick={() => props.onPage(pageIndex - 1)}
        className={`${iconButton} text-text-secondary hover:bg-bg-elevated hover:text-text-primary`}
      >
        <ChevronLeft size={16} />
      </button>
      <span className="shrink-0 text-xs text-text-secondary tabular-nums">
        {pageIndex + 1} / {pageCount}
      </span>
      <button
        type="button"
        aria-label="Next page"
        disabled={pageIndex >= pageCount - 1}
        onClick={() => props.onPage(pageIndex + 1)}
        className={`${iconButton} text-text-secondary hover:bg-bg-elevated hover:text-text-primary`}
      >
        <ChevronRight size={16} />
      </button>
      <span className="shrink-0 text-xs text-text-muted">{props.totalEdits} edits</span>
    </div>
  );
}
