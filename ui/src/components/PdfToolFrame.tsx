import type { ReactNode } from "react";
import { PdfFileZone } from "./PdfFileZone";
import { PdfPreview } from "./PdfPreview";
import { FinishedBox } from "./ResultActions";
import { ErrorBox, stepOf, ToolScreen } from "./ToolScreen";
import type { ChosenPdf } from "./useChosenPdf";

export interface PdfToolFrameProps {
  title: string;
  subtitle: string;
  steps: string[];
  file: ChosenPdf;
  error: string | null;
  /** The finished run's native message and the path "Show in Finder" reveals; null before. */
  finished: { message: string; outputPath: string } | null;
  /** Shows the chosen PDF above the options. */
  preview?: boolean;
  /** Stands above the file zone until the run finishes. */
  intro?: ReactNode;
  /** The screen's own lines in the success box. */
  details?: ReactNode;
  /** "Start New": the screen's own reset; the file, result and error are cleared here. */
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
  file,
  error,
  finished,
  preview,
  intro,
  details,
  onStartNew,
  onBack,
  children,
}: PdfToolFrameProps) {
  const startNew = () => {
    file.clear();
    onStartNew();
  };
  return (
    <ToolScreen
      title={title}
      subtitle={subtitle}
      chosen={file.name}
      steps={steps}
      currentStep={stepOf(file.path !== null, finished !== null)}
      onBack={onBack}
    >
      {!finished && intro}
      {!finished && <PdfFileZone fileName={file.name} onClick={file.choose} />}
      {file.path !== null && !finished && (
        <>
          {preview && <PdfPreview filePath={file.path} />}
          {children}
        </>
      )}
      <ErrorBox text={error} />
      {finished && (
        <FinishedBox message={finished.message} outputPath={finished.outputPath} onReset={startNew} onBack={onBack}>
          {details}
        </FinishedBox>
      )}
    </ToolScreen>
  );
}
