import { useEffect, useState } from "react";
import { PdfFileZone } from "../../components/PdfFileZone";
import { PdfPreview } from "../../components/PdfPreview";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, RunButton, stepOf, ToolScreen } from "../../components/ToolScreen";
import { compressedName } from "../../components/fileNames";
import { SizeComparison } from "../../components/SizeComparison";
import { usePdfTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type CompressResult } from "../../services/pdfService";
import { savedBarWidth, savedText } from "./compressRules";

export function CompressScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const { run, choice, startNew } = usePdfTool<CompressResult>();
  const { result } = run;
  const { file, name } = choice;

  const compress = () => {
    if (!file || !name) return;
    run.setResult(null);
    void run.start({
      chooseOutput: () => pickPdfOutput(compressedName(name)),
      execute: (outputPath) => getPdfService().compressPdf(file, outputPath),
      history: (answer) => ({
        tool: "compress",
        toolLabel: t("tool_compress_title"),
        inputFiles: [file],
        outputPath: answer.output_path,
      }),
    });
  };

  return (
    <ToolScreen
      title={t("tool_compress_title")}
      subtitle="Reduce file size while preserving quality"
      chosen={name}
      steps={["Select File", "Compress", "Done"]}
      currentStep={stepOf(file !== null, result !== null)}
      onBack={onBack}
    >
      {!result && <PdfFileZone name={name} onClick={choice.choose} />}
      {file && !result && <PdfPreview filePath={file} />}
      {file && !result && (
        <RunButton label={t("compress_button")} busyLabel={t("compress_compressing")} busy={run.busy} onClick={compress} />
      )}

      <ErrorBox text={run.error} />

      {result && (
        <FinishedBox message="Done!" outputPath={result.output_path} onReset={startNew} onBack={onBack}>
          <SizeComparison
            beforeLabel="Before"
            before={result.original_size}
            afterLabel="After"
            after={result.compressed_size}
          />
          <SavedBar percent={savedBarWidth(result.saved_percent)} />
          <p className="mt-3 text-center text-sm text-text-secondary">
            Reduced by <span className="font-semibold text-success">{savedText(result.saved_percent)}</span>
          </p>
        </FinishedBox>
      )}
    </ToolScreen>
  );
}

/** The saving as a bar that widens from nothing when it appears. */
function SavedBar({ percent }: { percent: number }) {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setWidth(percent));
    return () => cancelAnimationFrame(frame);
  }, [percent]);
  return (
    <div className="mt-4 h-2 overflow-hidden rounded-full bg-bg-tertiary" role="meter" aria-valuenow={percent} aria-label="Saved">
      <div
        className="h-full rounded-full bg-gradient-to-r from-accent to-success transition-[width] duration-700"
        style={{ width: `${width}%` }}
      />
    </div>
  );
}
