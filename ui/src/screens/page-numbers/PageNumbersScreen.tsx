import { Hash } from "lucide-react";
import { useState } from "react";
import { ChoiceButtons, OptionCard, OptionField, RangeSlider } from "../../components/OptionControls";
import { PdfToolFrame } from "../../components/PdfToolFrame";
import { RunButton } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { usePdfTool } from "../../components/usePdfTool";
import { outputRecord } from "../../components/useToolRun";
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
  const tool = usePdfTool<OutputPagesResult>();
  const { run, choice } = tool;
  const [position, setPosition] = useState<string>(DEFAULT_NUMBER_OPTIONS.position);
  const [format, setFormat] = useState<string>(DEFAULT_NUMBER_OPTIONS.format);
  const [size, setSize] = useState<number>(DEFAULT_NUMBER_OPTIONS.size);

  const addNumbers = () => {
    const { file: filePath, name } = choice;
    if (filePath === null || name === null) return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.pageNumbers)),
      execute: (outputPath) =>
        getPdfService().addPageNumbers(filePath, position, format, size, START_NUMBER, outputPath),
      history: outputRecord("page-numbers", t("numbers_button"), [filePath]),
    });
  };

  return (
    <PdfToolFrame
      title={t("numbers_button")}
      subtitle={SUBTITLE}
      steps={STEPS}
      tool={tool}
      preview
      onBack={onBack}
    >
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
    </PdfToolFrame>
  );
}
