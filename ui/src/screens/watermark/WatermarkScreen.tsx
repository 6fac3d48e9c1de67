import { Droplets } from "lucide-react";
import { useState } from "react";
import { ChoiceButtons, OptionCard, OptionField, RangeSlider, textInputClass } from "../../components/OptionControls";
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
  DEFAULT_WATERMARK,
  isTextEntered,
  OPACITY_PERCENT,
  opacityOf,
  opacityPercent,
  WATERMARK_ANGLES,
  WATERMARK_SIZE,
} from "./watermarkOptions";

const STEPS = ["Select File", "Configure", "Done"];
const SUBTITLE = "Overlay text watermark on all pages";

export function WatermarkScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const run = useToolRun<OutputPagesResult>();
  const file = useChosenPdf(run.reset, run.setError);
  const [text, setText] = useState<string>(DEFAULT_WATERMARK.text);
  const [size, setSize] = useState<number>(DEFAULT_WATERMARK.size);
  const [opacity, setOpacity] = useState<number>(DEFAULT_WATERMARK.opacity);
  const [angle, setAngle] = useState<number>(DEFAULT_WATERMARK.angle);
  const { result } = run;

  const addWatermark = () => {
    const filePath = file.path;
    if (filePath === null || !isTextEntered(text)) return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(file.name, OUTPUT_SUFFIX.watermark)),
      execute: (outputPath) => getPdfService().addWatermark(filePath, text, size, opacity, angle, outputPath),
      history: (reply) => ({
        tool: "watermark",
        toolLabel: t("watermark_button"),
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
      title={t("watermark_button")}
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
            <OptionField label="Watermark Text:">
              <input
                type="text"
                aria-label="Watermark Text"
                placeholder="CONFIDENTIAL"
                value={text}
                onChange={(event) => setText(event.target.value)}
                className={textInputClass}
              />
            </OptionField>
            <OptionField label="Size:" value={`${size}pt`}>
              <RangeSlider label="Size" min={WATERMARK_SIZE.min} max={WATERMARK_SIZE.max} value={size} onChange={setSize} />
            </OptionField>
            <OptionField label="Opacity:" value={`${opacityPercent(opacity)}%`}>
              <RangeSlider
                label="Opacity"
                min={OPACITY_PERCENT.min}
                max={OPACITY_PERCENT.max}
                value={opacityPercent(opacity)}
                onChange={(percent) => setOpacity(opacityOf(percent))}
              />
            </OptionField>
            <OptionField label="Angle:">
              <ChoiceButtons choices={WATERMARK_ANGLES} chosen={angle} onChoose={setAngle} columns={5} />
            </OptionField>
          </OptionCard>
          <RunButton
            icon={Droplets}
            label="Add Watermark"
            busyLabel="Processing..."
            busy={run.busy}
            disabled={!isTextEntered(text)}
            onClick={addWatermark}
          />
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
