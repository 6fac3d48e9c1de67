import { Image } from "lucide-react";
import { useState } from "react";
import { ChoiceButtons, OptionCard, OptionField } from "../../components/OptionControls";
import { PdfToolFrame } from "../../components/PdfToolFrame";
import { RunButton } from "../../components/ToolScreen";
import { fileNameOf } from "../../components/fileNames";
import { usePdfTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { getPdfService, type PdfToImagesResult } from "../../services/pdfService";
import {
  convertLabel,
  DEFAULT_DPI,
  DEFAULT_FORMAT,
  IMAGE_FORMATS,
  imagesFolder,
  RESOLUTIONS,
  revealedImage,
  type ImageFormat,
} from "./imageOptions";

const STEPS = ["Select File", "Configure", "Done"];
const SUBTITLE = "Convert PDF pages to PNG or JPG images";

export function PdfToImagesScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const tool = usePdfTool<PdfToImagesResult>();
  const { run, choice } = tool;
  const [format, setFormat] = useState<ImageFormat>(DEFAULT_FORMAT);
  const [dpi, setDpi] = useState(DEFAULT_DPI);
  const { result } = run;

  const convert = () => {
    const filePath = choice.file;
    if (filePath === null) return;
    // No save dialog: the images go into a folder beside the PDF, which the
    // history keeps as the output.
    const outputDir = imagesFolder(filePath);
    void run.start({
      execute: () => getPdfService().pdfToImages(filePath, outputDir, format, dpi),
      history: () => ({
        tool: "pdf-to-images",
        toolLabel: t("tool_toImages_title"),
        inputFiles: [filePath],
        outputPath: outputDir,
      }),
    });
  };

  return (
    <PdfToolFrame
      title={t("tool_toImages_title")}
      subtitle={SUBTITLE}
      steps={STEPS}
      tool={tool}
      finished={result && { message: result.message, outputPath: revealedImage(result.output_paths) }}
      preview
      details={
        result && (
          <ul className="mt-3 max-h-36 overflow-y-auto text-xs text-text-muted">
            {result.output_paths.map((path, index) => (
              <li key={index} className="truncate py-0.5">
                {fileNameOf(path)}
              </li>
            ))}
          </ul>
        )
      }
      onBack={onBack}
    >
      <OptionCard>
        <OptionField label="Format:">
          <ChoiceButtons choices={IMAGE_FORMATS} chosen={format} onChoose={setFormat} columns={2} />
        </OptionField>
        <OptionField label="Quality:">
          <ChoiceButtons choices={RESOLUTIONS} chosen={dpi} onChoose={setDpi} columns={3} />
        </OptionField>
      </OptionCard>
      <RunButton
        icon={Image}
        label={convertLabel(format)}
        busyLabel={t("toImages_converting")}
        busy={run.busy}
        onClick={convert}
      />
    </PdfToolFrame>
  );
}
