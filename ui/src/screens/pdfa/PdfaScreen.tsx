import { Archive, ChevronDown } from "lucide-react";
import { useState } from "react";
import { OptionCard, OptionField, textInputClass } from "../../components/OptionControls";
import { PdfToolFrame } from "../../components/PdfToolFrame";
import { RunButton } from "../../components/ToolScreen";
import { SHORT_ERROR } from "../../components/errorText";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { usePdfTool } from "../../components/usePdfTool";
import { outputRecord } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type PdfaResult } from "../../services/pdfService";
import { DEFAULT_LEVEL_INDEX, levelArgument, PDFA_LEVEL_OPTIONS } from "./pdfaLevels";

const STEPS = ["Select File", "Configure", "Done"];
const HINT =
  "PDF/A is an ISO-standardized version of PDF specialized for archiving and long-term preservation. Choose a conformance level for your document.";

export function PdfaScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const tool = usePdfTool<PdfaResult>();
  const [levelIndex, setLevelIndex] = useState(DEFAULT_LEVEL_INDEX);
  const { run, choice } = tool;
  const { result } = run;

  const convert = () => {
    const { file: filePath, name } = choice;
    if (filePath === null || name === null) return;
    const level = levelArgument(levelIndex);
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.pdfa)),
      execute: (outputPath) => getPdfService().convertToPdfA(filePath, outputPath, level),
      history: outputRecord("pdfa", t("tool_pdfa_title"), [filePath]),
      fallbackError: SHORT_ERROR,
    });
  };

  return (
    <PdfToolFrame
      title={t("tool_pdfa_title")}
      subtitle={t("tool_pdfa_desc")}
      steps={STEPS}
      tool={tool}
      preview
      intro={
        <div className="flex items-start gap-3 rounded-xl border border-border bg-bg-card p-4">
          <Archive size={16} className="mt-0.5 shrink-0 text-accent" />
          <p className="text-xs leading-relaxed text-text-secondary">{HINT}</p>
        </div>
      }
      details={
        result && (
          <p className="mt-3 flex items-center gap-2 text-xs text-text-secondary">
            <Archive size={14} className="shrink-0 text-accent" />
            Conformance Level
            <span className="font-semibold text-text-primary">{result.conformance_level}</span>
          </p>
        )
      }
      onBack={onBack}
    >
      <OptionCard>
        <OptionField label={t("pdfa_level")}>
          <div className="relative">
            {/* Drawn by the page, not the desktop theme, so it follows the light and dark palette. */}
            <select
              aria-label={t("pdfa_level")}
              value={levelIndex}
              onChange={(event) => setLevelIndex(Number(event.target.value))}
              className={`${textInputClass} cursor-pointer appearance-none pr-9`}
            >
              {PDFA_LEVEL_OPTIONS.map((level, index) => (
                <option key={level.label} value={index}>
                  {level.label}
                </option>
              ))}
            </select>
            <ChevronDown
              size={16}
              className="pointer-events-none absolute top-1/2 right-3 -translate-y-1/2 text-text-muted"
            />
          </div>
          <p className="text-xs text-text-muted">{PDFA_LEVEL_OPTIONS[levelIndex].desc}</p>
        </OptionField>
      </OptionCard>
      <RunButton
        icon={Archive}
        label={t("pdfa_button")}
        busyLabel={t("pdfa_converting")}
        busy={run.busy}
        onClick={convert}
      />
    </PdfToolFrame>
  );
}
