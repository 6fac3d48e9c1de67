import { Wrench } from "lucide-react";
import { PdfFileZone } from "../../components/PdfFileZone";
import { PdfPreview } from "../../components/PdfPreview";
import { FinishedBox } from "../../components/ResultActions";
import { SizeComparison } from "../../components/SizeComparison";
import { ErrorBox, RunButton, stepOf, ToolScreen } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { usePdfTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type RepairResult } from "../../services/pdfService";

const REPAIR_NOTE =
  "We will try to repair your PDF by rebuilding its internal structure. Corrupted objects will be removed and pages recovered when possible.";

export function RepairScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const { run, choice, startNew } = usePdfTool<RepairResult>();
  const { result } = run;
  const { file, name } = choice;

  const repair = () => {
    if (!file || !name) return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.repair)),
      execute: (outputPath) => getPdfService().repairPdf(file, outputPath),
      history: (answer) => ({
        tool: "repair",
        toolLabel: t("tool_repair_title"),
        inputFiles: [file],
        outputPath: answer.output_path,
      }),
    });
  };

  return (
    <ToolScreen
      title={t("tool_repair_title")}
      subtitle={t("tool_repair_desc")}
      chosen={name}
      steps={["Select File", "Repair", "Done"]}
      currentStep={stepOf(file !== null, result !== null)}
      onBack={onBack}
    >
      {!result && (
        <div className="flex items-start gap-3 rounded-xl border border-accent/20 bg-accent-muted p-4">
          <Wrench size={16} className="mt-0.5 shrink-0 text-accent" />
          <p className="text-sm text-text-secondary">{REPAIR_NOTE}</p>
        </div>
      )}
      {!result && <PdfFileZone name={name} onClick={choice.choose} />}
      {file && !result && <PdfPreview filePath={file} />}
      {file && !result && (
        <RunButton
          icon={Wrench}
          label={t("repair_button")}
          busyLabel={t("repair_repairing")}
          busy={run.busy}
          onClick={repair}
        />
      )}

      <ErrorBox text={run.error} />

      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack}>
          <SizeComparison
            beforeLabel="Original"
            before={result.original_size}
            afterLabel="Repaired"
            after={result.repaired_size}
          />
          <p className="mt-3 text-center text-sm text-text-secondary">
            Pages recovered: <span className="font-semibold text-success">{result.pages_recovered}</span>
          </p>
        </FinishedBox>
      )}
    </ToolScreen>
  );
}
