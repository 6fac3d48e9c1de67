import { ArrowDown, ArrowUp, FileText, Image, Upload, X } from "lucide-react";
import { useState } from "react";
import { FinishedBox } from "../../components/ResultActions";
import { RowButton } from "../../components/RowButton";
import { ErrorBox, FileZone, RunButton, stepOf, ToolScreen } from "../../components/ToolScreen";
import { errorText } from "../../components/errorText";
import { outputRecord, useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { IMAGE_FILTER, pickFiles } from "../../services/dialogs";
import { getPdfService, type ImagesToPdfResult } from "../../services/pdfService";
import { combinedPdfPath, convertLabel, moved, selectedText, withImages, without, type ImageEntry } from "./imageList";

const STEPS = ["Select Images", "Arrange", "Done"];
const SUBTITLE = "Convert JPG/PNG images into a single PDF";

export function ImagesToPdfScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const run = useToolRun<ImagesToPdfResult>();
  const [images, setImages] = useState<ImageEntry[]>([]);
  const { result } = run;

  const addImages = async () => {
    let paths: string[] | null;
    try {
      paths = await pickFiles(IMAGE_FILTER);
    } catch (rejection) {
      run.setError(errorText(rejection));
      return;
    }
    if (paths === null) return;
    setImages((list) => withImages(list, paths));
    run.reset();
  };

  const convert = () => {
    if (images.length === 0) return;
    const imagePaths = images.map((image) => image.path);
    const outputPath = combinedPdfPath(images);
    void run.start({
      execute: () => getPdfService().imagesToPdf(imagePaths, outputPath),
      history: outputRecord("images-to-pdf", t("tool_imgToPdf_title"), imagePaths),
    });
  };

  const startNew = () => {
    setImages([]);
    run.reset();
  };

  const count = images.length;
  return (
    <ToolScreen
      title={t("tool_imgToPdf_title")}
      subtitle={SUBTITLE}
      chosen={count > 0 ? selectedText(count) : null}
      steps={STEPS}
      currentStep={stepOf(count > 0, result !== null)}
      onBack={onBack}
    >
      {!result && (
        <FileZone
          icon={Upload}
          label={count > 0 ? "Click to add more images" : t("common_selectImages")}
          hint="JPG or PNG • Multiple files supported"
          onClick={addImages}
        />
      )}
      {count > 0 && !result && (
        <>
          <ul className="divide-y divide-border overflow-hidden rounded-xl border border-border bg-bg-card">
            {images.map((image, index) => (
              <li key={image.key} className="flex items-center gap-3 px-4 py-2.5">
                <Image size={16} className="shrink-0 text-accent" />
                <span className="min-w-0 flex-1 truncate text-sm text-text-primary" title={image.path}>
                  {image.name}
                </span>
                <RowButton label="Up" disabled={index === 0} onClick={() => setImages((list) => moved(list, index, -1))}>
                  <ArrowUp size={14} />
                </RowButton>
                <RowButton
                  label="Down"
                  disabled={index === count - 1}
                  onClick={() => setImages((list) => moved(list, index, 1))}
                >
                  <ArrowDown size={14} />
                </RowButton>
                <RowButton label="Remove" danger onClick={() => setImages((list) => without(list, index))}>
                  <X size={14} />
                </RowButton>
              </li>
            ))}
          </ul>
          <RunButton
            icon={FileText}
            label={convertLabel(count)}
            busyLabel="Converting..."
            busy={run.busy}
            onClick={convert}
          />
        </>
      )}
      <ErrorBox text={run.error} />
      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack} />
      )}
    </ToolScreen>
  );
}
