import { FileOutput, Trash2, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { PageScreenFrame } from "../../components/PageScreenFrame";
import { PageGrid, type SelectColor } from "../../components/PageGrid";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, RunButton } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { ascending, toggledPage } from "../../components/pageGridRules";
import { usePageTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputResult } from "../../services/pdfService";
import { pageCountText, selectedCountText } from "./selectionRules";

// The remove-pages and extract-pages screens: one structure, the table
// below says what differs.
interface SelectionTool {
  tool: string;
  titleKey: string;
  subtitleKey: string;
  heading: string;
  hint: string;
  color: SelectColor;
  icon: LucideIcon;
  verb: string;
  busyKey: string;
  suffix: string;
  run: (filePath: string, pages: number[], outputPath: string) => Promise<OutputResult>;
}

const REMOVE: SelectionTool = {
  tool: "remove-pages",
  titleKey: "tool_remove_title",
  subtitleKey: "remove_subtitle",
  heading: "Select pages to remove ",
  hint: "Click on page thumbnails to mark them for removal.",
  color: "danger",
  icon: Trash2,
  verb: "Remove",
  busyKey: "remove_removing",
  suffix: OUTPUT_SUFFIX.removePages,
  run: (filePath, pages, outputPath) => getPdfService().removePages(filePath, pages, outputPath),
};

const EXTRACT: SelectionTool = {
  tool: "extract",
  titleKey: "tool_extract_title",
  subtitleKey: "extract_subtitle",
  heading: "Select pages to extract ",
  hint: "Click on page thumbnails to select them for extraction.",
  color: "accent",
  icon: FileOutput,
  verb: "Extract",
  busyKey: "extract_extracting",
  suffix: OUTPUT_SUFFIX.extractPages,
  run: (filePath, pages, outputPath) => getPdfService().extractPages(filePath, pages, outputPath),
};

export function RemovePagesScreen({ onBack }: { onBack: () => void }) {
  return <PageSelectionScreen tool={REMOVE} onBack={onBack} />;
}

export function ExtractPagesScreen({ onBack }: { onBack: () => void }) {
  return <PageSelectionScreen tool={EXTRACT} onBack={onBack} />;
}

function PageSelectionScreen({ tool, onBack }: { tool: SelectionTool; onBack: () => void }) {
  const { t } = useLocale();
  const [selection, setSelection] = useState<ReadonlySet<number>>(new Set());
  const pageTool = usePageTool<OutputResult>(() => setSelection(new Set()));
  const { run, choice, pageList, startNew } = pageTool;
  const { result } = run;
  const { pages, loading } = pageList;
  const { file, name } = choice;

  const execute = () => {
    if (!file || !name || selection.size === 0) return;
    const marked = ascending(selection);
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, tool.suffix)),
      execute: (outputPath) => tool.run(file, marked, outputPath),
      history: (answer) => ({
        tool: tool.tool,
        toolLabel: t(tool.titleKey),
        inputFiles: [file],
        outputPath: answer.output_path,
      }),
    });
  };

  const danger = tool.color === "danger";

  return (
    <PageScreenFrame
      title={t(tool.titleKey)}
      subtitle={t(tool.subtitleKey)}
      stepLabel="Choose Pages"
      tool={pageTool}
      onBack={onBack}
      panel={
        <>
          <div>
            <h2 className="text-sm font-medium text-text-primary">
              {tool.heading}
              {selection.size > 0 && (
                <span className={danger ? "text-danger" : "text-accent"}>{selectedCountText(selection.size)}</span>
              )}
            </h2>
            <p className="mt-1 text-xs text-text-muted">{tool.hint}</p>
          </div>
          <PageGrid
            thumbnails={pages}
                images={pageList.images}
            loading={loading}
            mode="select"
            selectedPages={selection}
            onTogglePage={(page) => setSelection((marked) => toggledPage(marked, page))}
            selectColor={tool.color}
          />
        </>
      }
    >
      {file && selection.size > 0 && !result && (
        <RunButton
          icon={tool.icon}
          label={`${tool.verb} ${pageCountText(selection.size)}`}
          busyLabel={t(tool.busyKey)}
          busy={run.busy}
          onClick={execute}
          tone={tool.color}
        />
      )}

      <ErrorBox text={run.error} />

      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack} />
      )}
    </PageScreenFrame>
  );
}
