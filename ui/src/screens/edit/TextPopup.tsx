import { useEffect, useRef, type MouseEvent, type ReactNode } from "react";
import { PixelSizeList } from "./PixelSizeList";
import { EDIT_COLORS, EDIT_FONT_SIZES, type TextStyle } from "./editAnnotations";

const PLACEHOLDER = "Type text here...";

export interface TextPopupProps {
  heading: string;
  commitLabel: string;
  cancelLabel: string;
  text: string;
  style: TextStyle;
  onText: (text: string) => void;
  onStyle: (style: TextStyle) => void;
  onCommit: () => void;
  onCancel: () => void;
}

/**
 * A button that acts on the press, so that the text field keeps the focus;
 * from the keyboard it acts on its click as usual.
 */
function PressButton({
  onAct,
  className,
  disabled,
  label,
  children,
  pressed,
}: {
  onAct: () => void;
  className: string;
  disabled?: boolean;
  label?: string;
  pressed?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      className={className}
      onMouseDown={(event: MouseEvent) => {
        event.preventDefault();
        if (!disabled && event.button === 0) onAct();
      }}
      onClick={(event) => {
        if (event.detail === 0) onAct();
      }}
    >
      {children}
    </button>
  );
}

/** The modal pop-up where a text box is typed or changed. */
export function TextPopup({ heading, commitLabel, cancelLabel, text, style, onText, onStyle, onCommit, onCancel }: TextPopupProps) {
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => field.current?.focus(), 100);
    return () => window.clearTimeout(timer);
  }, []);

  const toggle = (key: "bold" | "italic" | "underline") => onStyle({ ...style, [key]: !style[key] });
  const toggleClass = (on: boolean) =>
    `flex size-6 items-center justify-center rounded-md text-sm transition-colors ${
      on ? "bg-accent text-white" : "bg-bg-tertiary text-text-secondary hover:text-text-primary"
    }`;

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div role="dialog" aria-label={heading} className="w-80 animate-scaleIn rounded-xl border border-border bg-bg-card p-4 shadow-xl">
        <h2 className="mb-3 text-sm font-semibold text-text-primary">{heading}</h2>
        {/* White as the page, so that the text shows in its own colour in both themes. */}
        <textarea
          ref={field}
          rows={3}
          value={text}
          placeholder={PLACEHOLDER}
          onChange={(event) => onText(event.target.value)}
          onKeyDown={(event) => {
            if (event.nativeEvent.isComposing) return;
            if (event.key === "Enter" && !event.shiftKey) {
              event.preventDefault();
              onCommit();
            } else if (event.key === "Escape") {
              event.preventDefault();
              onCancel();
            }
          }}
          className="w-full resize-none rounded-lg border border-border bg-white px-3 py-2 outline-none placeholder:text-text-muted focus:border-accent"
          style={{
            color: style.color,
            caretColor: style.color,
            fontSize: `${style.fontSize}px`,
            fontWeight: style.bold ? 700 : 400,
            fontStyle: style.italic ? "italic" : "normal",
            textDecoration: style.underline ? "underline" : "none",
          }}
        />
        <div className="mt-2 flex flex-wrap items-center gap-1">
          <PressButton label="Bold" pressed={style.bold} className={`${toggleClass(style.bold)} font-bold`} onAct={() => toggle("bold")}>
            B
          </PressButton>
          <PressButton label="Italic" pressed={style.italic} className={`${toggleClass(style.italic)} italic`} onAct={() => toggle("italic")}>
            I
          </PressButton>
          <PressButton
            label="Underline"
            pressed={style.underline}
            className={`${toggleClass(style.underline)} underline`}
            onAct={() => toggle("underline")}
          >
            U
          </PressButton>
          <span className="mx-0.5 h-5 w-px bg-border" />
          {EDIT_COLORS.slice(0, 5).map((color) => (
            <PressButton
              key={color}
              label={color}
              pressed={style.color === color}
              className={`size-4 rounded-full border border-border transition-transform ${style.color === color ? "scale-125 ring-2 ring-accent" : ""}`}
              onAct={() => onStyle({ ...style, color })}
            >
              <span className="block size-full rounded-full" style={{ backgroundColor: color }} />
            </PressButton>
          ))}
          <span className="ml-auto">
            <PixelSizeList
              label="Size"
              values={EDIT_FONT_SIZES}
              value={style.fontSize}
              onChange={(fontSize) => onStyle({ ...style, fontSize })}
            />
          </span>
        </div>
        <div className="mt-4 flex justify-end gap-2">
          <PressButton
            className="rounded-lg bg-bg-tertiary px-3 py-1.5 text-xs font-medium text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary"
            onAct={onCancel}
          >
            {cancelLabel}
          </PressButton>
          <PressButton
            disabled={text.trim() === ""}
            className="rounded-lg bg-accent px-3 py-1.5 text-xs font-semibold text-white transition-colors hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
            onAct={onCommit}
          >
            {commitLabel}
          </PressButton>
        </div>
      </div>
    </div>
  );
}
