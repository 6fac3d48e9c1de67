import { Droplets } from "lucide-react";
import { useState } from "react";
import { ChoiceButtons, OptionCard, OptionField, RangeSlider, textInputClass } from "../../components/OptionControls";
import { PdfToolFrame } from "../../components/PdfToolFrame";
import { RunButton } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { usePdfTool } from "../../components/usePdfTool";
import { outputRecord } from "../../components/useToolRun";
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
  const tool = usePdfTool<OutputPagesResult>();
  const { run, choice } = tool;
  const [text, setText] = useState<string>(DEFAULT_WATERMARK.text);
  const [size, setSize] = useState<number>(DEFAULT_WATERMARK.size);
  const [opacity, setOpacity] = useState<number>(DEFAULT_WATERMARK.opacity);
  const [angle, setAngle] = useState<number>(DEFAULT_WATERMARK.angle);

  const addWatermark = () => {
    const { file: filePath, name } = choice;
    if (filePath === null || name === null || !isTextEntered(text)) return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.watermark)),
      execute: (outputPath) => getPdfService().addWatermark(filePath, text, size, opacity, angle, outputPath),
      history: outputRecord("watermark", t("watermark_button"), [filePath]),
    });
  };

  return (
    <PdfToolFrame
      title={t("watermark_button")}
      subtitle={SUBTITLE}
      steps={STEPS}
      tool={tool}
      preview
      onBack={onBack}
    >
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
    </PdfToolFrame>
  );
}
