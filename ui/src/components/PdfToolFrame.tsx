import type { ReactNode } from "react";
import { PdfFileZone } from "./PdfFileZone";
import { PdfPreview } from "./PdfPreview";
import { FinishedBox } from "./ResultActions";
import { ErrorBox, stepOf, ToolScreen } from "./ToolScreen";
import type { usePdfChoice } from "./usePdfChoice";

type PdfChoice = ReturnType<typeof usePdfChoice>;

type Finished = { message: string; outputPath: string };

export interface PdfToolFrameProps {
  title: string;
  subtitle: string;
  steps: string[];
  /** The screen's usePdfTool. */
  tool: { run: { error: string | null; result: unknown }; choice: PdfChoice; startNew: () => void };
  /** What the success box shows; by default the message and the file of a result that wrote one. */
  finished?: Finished | null;
  /** Shows the chosen PDF above the options. */
  preview?: boolean;
  /** Stands above the file zone until the run finishes. */
  intro?: ReactNode;
  /** The screen's own lines in the success box. */
  details?: ReactNode;
  onBack: () => void;
  /** The options and the action button, shown once a file is chosen and until the run finishes. */
  children: ReactNode;
}

/** What a finished run that wrote one file shows. */
function writtenFile(result: unknown): Finished | null {
  const written = result as { message: string; output_path: string } | null;
  return written && { message: written.message, outputPath: written.output_path };
}

/** The screen of a tool that works on one chosen PDF: file zone, preview, options, error and success. */
export function PdfToolFrame({
  title,
  subtitle,
  steps,
  tool,
  finished = writtenFile(tool.run.result),
  preview,
  intro,
  details,
  onBack,
  children,
}: PdfToolFrameProps) {
  const { choice, startNew } = tool;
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
      <ErrorBox text={tool.run.error} />
      {finished && (
        <FinishedBox message={finished.message} outputPath={finished.outputPath} onReset={startNew} onBack={onBack}>
          {details}
        </FinishedBox>
      )}
    </ToolScreen>
  );
}
