import { ArrowLeft, FolderOpen, RotateCcw, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { revealInFileManager } from "../services/fileService";
import { SuccessBox } from "./ToolScreen";

export interface ResultActionsProps {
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

export function ResultActions({ outputPath, onReset, onBack }: ResultActionsProps) {
  return (
    <div className="mt-3 flex gap-2">
      <ActionButton icon={FolderOpen} label="Show in Finder" onClick={() => revealInFileManager(outputPath)} grow />
      <ActionButton icon={RotateCcw} label="Start New" onClick={onReset} grow />
      <ActionButton icon={ArrowLeft} label="Home" onClick={onBack} grow={false} />
    </div>
  );
}

/** A finished run: the native message, the screen's details, and the actions on what was written. */
export function FinishedBox({ message, children, ...actions }: ResultActionsProps & { message: string; children?: ReactNode }) {
  return (
    <SuccessBox message={message}>
      {children}
      <ResultActions {...actions} />
    </SuccessBox>
  );
}
