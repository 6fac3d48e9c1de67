import { Hash } from "lucide-react";
import { useState } from "react";
import { ChoiceButtons, OptionCard, OptionField, RangeSlider } from "../../components/OptionControls";
import { PdfFileZone } from "../../components/PdfFileZone";
import { PdfPreview } from "../../components/PdfPreview";
import { ResultActions } from "../../components/ResultActions";
import { ErrorBox, RunButton, stepOf, SuccessBox, ToolScreen } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { useChosenPdf } from "../../components/useChosenPdf";
import { useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputPagesResult } from "../../services/pdfService";
import {
  DEFAULT_NUMBER_OPTIONS,
  NUMBER_SIZE,
  PAGE_NUMBER_FORMATS,
  PAGE_NUMBER_POSITIONS,
  START_NUMBER,
} from "./numberOptions";

const STEPS = ["Select File", "Configure", "Done"];
const SUBTITLE = "Number your PDF pages automatically";

export function PageNumbersScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const run = useToolRun<OutputPagesResult>();
  const file = useChosenPdf(run.reset, run.setError);
  const [position, setPosition] = useState<string>(DEFAULT_NUMBER_OPTIONS.position);
  const [format, setFormat] = useState<string>(DEFAULT_NUMBER_OPTIONS.format);
  const [size, setSize] = useState<number>(DEFAULT_NUMBER_OPTIONS.size);
  const { result } = run;

  const addNumbers = () => {
    const filePath = file.path;
    if (filePath === null) return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(file.name, OUTPUT_SUFFIX.pageNumbers)),
      execute: (outputPath) =>
        getPdfService().addPageNumbers(filePath, position, format, size, START_NUMBER, outputPath),
      history: (reply) => ({
        tool: "page-numbers",
        toolLabel: t("numbers_button"),
        inputFiles: [filePath],
        outputPath: reply.output_path,
      }),
    });
  };

  const startNew = () => {
    file.clear();
    run.reset();
  };

  return (
    <ToolScreen
      title={t("numbers_button")}
      subtitle={SUBTITLE}
      chosen={file.name}
      steps={STEPS}
      currentStep={stepOf(file.path !== null, result !== null)}
      onBack={onBack}
    >
      {!result && <PdfFileZone fileName={file.name} onClick={file.choose} />}
      {file.path !== null && !result && (
        <>
          <PdfPreview filePath={file.path} />
          <OptionCard>
            <OptionField label="Position:">
              <ChoiceButtons choices={PAGE_NUMBER_POSITIONS} chosen={position} onChoose={setPosition} columns={3} />
            </OptionField>
            <OptionField label="Format:">
              <ChoiceButtons choices={PAGE_NUMBER_FORMATS} chosen={format} onChoose={setFormat} />
            </OptionField>
            <OptionField label="Size:" value={`${size}pt`}>
              <RangeSlider label="Size" min={NUMBER_SIZE.min} max={NUMBER_SIZE.max} value={size} onChange={setSize} />
            </OptionField>
          </OptionCard>
          <RunButton icon={Hash} label="Add Page Numbers" busyLabel="Processing..." busy={run.busy} onClick={addNumbers} />
        </>
      )}
      <ErrorBox text={run.error} />
      {result && (
        <SuccessBox message={result.message}>
          <ResultActions outputPath={result.output_path} onReset={startNew} onBack={onBack} />
        </SuccessBox>
      )}
    </ToolScreen>
  );
}
