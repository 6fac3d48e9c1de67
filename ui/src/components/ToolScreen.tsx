import { ArrowLeft, CircleAlert, LoaderCircle, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, type ReactNode } from "react";
import { StepIndicator } from "./StepIndicator";

// The frame every tool screen shares: header with the back button, the step
// strip, and a scrolling body holding one centred column.

export interface ToolScreenProps {
  title: string;
  /** Shown muted until an input is chosen. */
  subtitle: string;
  /** What was chosen (a file name, a count), shown in the accent colour instead of the subtitle. */
  chosen?: string | null;
  steps?: string[];
  currentStep?: number;
  onBack: () => void;
  /** A column of 896 px instead of 672 px, for the screens that show page cards or a page to work on. */
  wide?: boolean;
  children: ReactNode;
}

/** The wide column's width in CSS pixels (`max-w-4xl` below). */
export const WIDE_COLUMN_WIDTH = 896;
/** The gap between a page and the side column beside it (`gap-4`). */
const SIDE_GAP = 16;

/**
 * How wide a page stands beside a side column `aside` CSS pixels wide in the
 * wide column: the width its first image is made at (times the screen's
 * ratio), before the page's real width is measured.
 */
export function pageWidthBeside(aside: number): number {
  return WIDE_COLUMN_WIDTH - SIDE_GAP - aside;
}

export interface ScreenHeaderProps {
  title: string;
  /** The line under the title; none shows no line. */
  line?: string | null;
  /** The line in the accent colour (what was chosen) rather than muted. */
  accent?: boolean;
  onBack: () => void;
  /** What stands at the right end, such as the editor's save button. */
  children?: ReactNode;
}

/**
 * The header of a screen: back button, title and one line under it. The
 * title takes the focus when the screen opens (the control that opened it is
 * gone), so the keys go on from the top of the new screen.
 */
export function ScreenHeader({ title, line, accent, onBack, children }: ScreenHeaderProps) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus({ preventScroll: true }), []);
  return (
    <header className="flex items-center gap-4 border-b border-border bg-bg-secondary/50 px-6 py-4">
      <button
        type="button"
        onClick={onBack}
        title="Back"
        aria-label="Back"
        className="rounded-lg p-2 text-text-muted transition-colors hover:text-text-primary"
      >
        <ArrowLeft size={18} />
      </button>
      <div className="min-w-0 flex-1">
        <h1 ref={heading} tabIndex={-1} className="text-base font-semibold text-text-primary outline-none">
          {title}
        </h1>
        {line && <p className={`truncate text-xs ${accent ? "text-accent" : "text-text-muted"}`}>{line}</p>}
      </div>
      {children}
    </header>
  );
}

export function ToolScreen({ title, subtitle, chosen, steps, currentStep = 0, onBack, wide, children }: ToolScreenProps) {
  return (
    <div className="flex h-full flex-col">
      <ScreenHeader title={title} line={chosen || subtitle} accent={Boolean(chosen)} onBack={onBack} />
      {steps && (
        <div className="border-b border-border bg-bg-secondary/30 px-6 py-3">
          <StepIndicator steps={steps} currentStep={currentStep} />
        </div>
      )}
      {/* The scroll bar's room is kept while the column is short, so a line
          appearing below (a button, a summary) never narrows the whole screen,
          which would lay out and repaint all of it. */}
      <div className="flex-1 overflow-y-auto p-6 [scrollbar-gutter:stable]">
        <div className={`mx-auto flex ${wide ? "max-w-4xl" : "max-w-2xl"} animate-fadeInUp flex-col gap-4`}>{children}</div>
      </div>
    </div>
  );
}

/** The 0, 1, 2 of the step strip: result shown, input chosen, or neither. */
export function stepOf(hasInput: boolean, hasResult: boolean): number {
  return hasResult ? 2 : hasInput ? 1 : 0;
}

export interface FileZoneProps {
  icon: LucideIcon;
  label: string;
  hint?: string;
  onClick: () => void;
  disabled?: boolean;
  /** Shows a chosen file: the icon in the accent colour. */
  chosen?: boolean;
  /** Turns the icon (a loader) while something loads. */
  spinning?: boolean;
}

/** The dashed area that opens the file dialog. */
export function FileZone({ icon: Icon, label, hint, onClick, disabled, chosen, spinning }: FileZoneProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="group flex w-full flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-border px-6 py-10 text-center transition-colors hover:border-accent/50 hover:bg-bg-elevated disabled:cursor-not-allowed disabled:opacity-60"
    >
      <Icon
        size={32}
        strokeWidth={1.5}
        className={`${chosen ? "text-accent" : "text-text-muted"} transition-colors group-hover:text-accent ${spinning ? "animate-spin" : ""}`}
      />
      <span className="max-w-full truncate text-sm font-medium text-text-primary">{label}</span>
      {hint && <span className="text-xs text-text-muted">{hint}</span>}
    </button>
  );
}

export interface RunButtonProps {
  icon?: LucideIcon;
  label: string;
  busyLabel: string;
  busy: boolean;
  disabled?: boolean;
  onClick: () => void;
  /** The danger colour for a button that deletes. */
  tone?: "accent" | "danger";
}

const RUN_TONES = {
  accent:
    "bg-accent hover:bg-accent-hover disabled:bg-accent/50 disabled:hover:bg-accent/50 aria-disabled:bg-accent/50 aria-disabled:hover:bg-accent/50",
  danger:
    "bg-danger hover:bg-danger/90 disabled:bg-danger/50 disabled:hover:bg-danger/50 aria-disabled:bg-danger/50 aria-disabled:hover:bg-danger/50",
};

/**
 * The full-width action button; while busy it spins and shows the busy text.
 * Busy, it refuses presses but stays focusable: a disabled button would drop
 * the focus to the page's start while the work goes on.
 */
export function RunButton({ icon: Icon, label, busyLabel, busy, disabled, onClick, tone = "accent" }: RunButtonProps) {
  return (
    <button
      type="button"
      onClick={() => {
        if (!busy) onClick();
      }}
      disabled={disabled && !busy}
      aria-disabled={busy || undefined}
      aria-busy={busy || undefined}
      className={`flex w-full items-center justify-center gap-2 rounded-xl py-3 text-sm font-semibold text-white transition-all active:scale-[0.99] disabled:cursor-not-allowed aria-disabled:cursor-not-allowed ${RUN_TONES[tone]}`}
    >
      {busy ? (
        <>
          <LoaderCircle size={16} className="animate-spin" /> {busyLabel}
        </>
      ) : (
        <>
          {Icon && <Icon size={16} />}
          {label}
        </>
      )}
    </button>
  );
}

/** Whether the element takes typed text: focus stays there, not to be pulled away mid-word. */
function takesText(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement || (element as HTMLElement).isContentEditable) return true;
  return element instanceof HTMLInputElement && !["button", "checkbox", "radio", "range", "submit"].includes(element.type);
}

/**
 * Scrolls the box into its screen's view when it appears (and again when its
 * text changes): the end of a run must be seen, and under a preview or a long
 * page grid it would otherwise sit below the window's edge. It takes the focus
 * too, so the next Tab goes on from the result (the run's button that had it
 * is gone or was disabled, which drops the focus back to the page's start).
 * The box needs `tabIndex={-1}`.
 */
export function useBroughtIntoView<Element extends HTMLElement>(shownText: string | null) {
  const box = useRef<Element>(null);
  useEffect(() => {
    if (!shownText || !box.current) return;
    box.current.scrollIntoView({ block: "nearest" });
    if (!takesText(document.activeElement)) box.current.focus({ preventScroll: true });
  }, [shownText]);
  return box;
}

/**
 * Gives the focus to the element once `arrival` turns to a new value (a file
 * whose pages are now shown): the control that chose it is gone, and the keys
 * go on from the first control of the work. The element may be drawn a
 * little later than the arrival (a list that measures itself first). Typing
 * in a text field is not interrupted.
 */
export function useFocusOnArrival<Element extends HTMLElement>(arrival: unknown) {
  const element = useRef<Element | null>(null);
  const wanted = useRef(false);
  const focusIfWanted = useCallback(() => {
    if (!wanted.current || !element.current) return;
    wanted.current = false;
    if (!takesText(document.activeElement)) element.current.focus();
  }, []);
  useEffect(() => {
    wanted.current = arrival !== null && arrival !== undefined && arrival !== false;
    focusIfWanted();
  }, [arrival, focusIfWanted]);
  return useCallback(
    (drawn: Element | null) => {
      element.current = drawn;
      focusIfWanted();
    },
    [focusIfWanted],
  );
}

export function ErrorBox({ text }: { text: string | null }) {
  const box = useBroughtIntoView<HTMLDivElement>(text);
  if (!text) return null;
  return (
    <div ref={box} role="alert" tabIndex={-1} className="flex animate-scaleIn outline-none items-start gap-3 rounded-xl border border-danger/20 bg-danger-muted p-4">
      <CircleAlert size={16} className="mt-0.5 shrink-0 text-danger" />
      <p className="min-w-0 text-sm break-words whitespace-pre-wrap text-danger">{text}</p>
    </div>
  );
}
