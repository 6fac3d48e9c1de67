import { ArrowLeft, Check, FolderOpen, RotateCcw, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { revealInFileManager } from "../services/fileService";
import { useBroughtIntoView } from "./ToolScreen";

interface ResultActionsProps {
  outputPath: string;
  onReset: () => void;
  onBack: () => void;
}

function ActionButton({
  icon: Icon,
  label,
  onClick,
  grow,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  grow: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`flex items-center justify-center gap-1.5 rounded-lg bg-bg-tertiary py-2 text-xs font-medium text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary ${
        grow ? "flex-1" : "px-3"
      }`}
    >
      <Icon size={13} />
      {label}
    </button>
  );
}

function ResultActions({ outputPath, onReset, onBack }: ResultActionsProps) {
  return (
    <div className="mt-3 flex gap-2">
      <ActionButton icon={FolderOpen} label="Show in Finder" onClick={() => revealInFileManager(outputPath)} grow />
      <ActionButton icon={RotateCcw} label="Start New" onClick={onReset} grow />
      <ActionButton icon={ArrowLeft} label="Home" onClick={onBack} grow={false} />
    </div>
  );
}

/**
 * A finished run's result box, the same on every screen: the native message,
 * the screen's details, then the actions on what was written.
 */
export function FinishedBox({ message, children, ...actions }: ResultActionsProps & { message: string; children?: ReactNode }) {
  const box = useBroughtIntoView<HTMLDivElement>(message);
  return (
    <div ref={box} role="status" tabIndex={-1} className="outline-none animate-scaleIn rounded-xl border border-border bg-bg-card p-5">
      <p className="flex items-start gap-2 text-sm font-medium text-success">
        <Check size={16} className="mt-0.5 shrink-0" />
        <span className="min-w-0 break-words">{message}</span>
      </p>
      {children}
      <ResultActions {...actions} />
    </div>
  );
}
