import type { ReactNode } from "react";
import { PdfFileZone } from "./PdfFileZone";
import { PdfPreview } from "./PdfPreview";
import { FinishedBox } from "./ResultActions";
import { ErrorBox, stepOf, ToolScreen } from "./ToolScreen";
import type { usePdfChoice } from "./usePdfChoice";

type PdfChoice = ReturnType<typeof usePdfChoice>;

export interface PdfToolFrameProps {
  title: string;
  subtitle: string;
  steps: string[];
  choice: PdfChoice;
  error: string | null;
  /** The finished run's native message and the path "Show in Finder" reveals; null before. */
  finished: { message: string; outputPath: string } | null;
  /** Shows the chosen PDF above the options. */
  preview?: boolean;
  /** Stands above the file zone until the run finishes. */
  intro?: ReactNode;
  /** The screen's own lines in the success box. */
  details?: ReactNode;
  /** "Start New" (usePdfTool's). */
  onStartNew: () => void;
  onBack: () => void;
  /** The options and the action button, shown once a file is chosen and until the run finishes. */
  children: ReactNode;
}

/** What a finished run that wrote one file shows. */
export function writtenFile(result: { message: string; output_path: string } | null) {
  return result && { message: result.message, outputPath: result.output_path };
}

/** The screen of a tool that works on one chosen PDF: file zone, preview, options, error and success. */
export function PdfToolFrame({
  title,
  subtitle,
  steps,
  choice,
  error,
  finished,
  preview,
  intro,
  details,
  onStartNew,
  onBack,
  children,
}: PdfToolFrameProps) {
  return (
    <ToolScreen
      title={title}
      subtitle={subtitle}
      chosen={choice.name}
      steps={steps}
      currentStep={stepOf(choice.file !== null, finished !== null)}
      onBack={onBack}
    >
      {!finished && intro}
      {!finished && <PdfFileZone name={choice.name} onClick={choice.choose} />}
      {choice.file !== null && !finished && (
        <>
          {preview && <PdfPreview filePath={choice.file} />}
          {children}
        </>
      )}
      <ErrorBox text={error} />
      {finished && (
        <FinishedBox message={finished.message} outputPath={finished.outputPath} onReset={onStartNew} onBack={onBack}>
          {details}
        </FinishedBox>
      )}
    </ToolScreen>
  );
}
