import { Crop, RotateCcw } from "lucide-react";
import { useState } from "react";
import { SHORT_ERROR } from "../../components/errorText";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { PageNavigator } from "../../components/PageNavigator";
import { FinishedBox } from "../../components/ResultActions";
import { PageImagesZone } from "../../components/PageImagesZone";
import { PagePending } from "../../components/PagePending";
import { ErrorBox, RunButton, pageWidthBeside, stepOf, ToolScreen, useFocusOnArrival } from "../../components/ToolScreen";
import { useShownWidth } from "../../components/useShownWidth";
import { usePageViewer } from "../../components/usePageViewer";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type CropRect, type CropResult } from "../../services/pdfService";
import { CropArea } from "./CropArea";
import { applyToText, DEFAULT_CROP, type ApplyTo } from "./cropRules";

const STEPS = ["Select File", "Crop", "Done"];
// The page fills its column beside the side column (sm:w-56): in the wide column
// this wide, in a narrower window as wide as the column measures.
const PAGE_IMAGE_WIDTH = pageWidthBeside(224);
const HINT = "Click and drag to select the area you want to keep. Resize if needed.";

export function CropScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [applyTo, setApplyTo] = useState<ApplyTo>("all");
  const [crop, setCrop] = useState<CropRect>(DEFAULT_CROP);
  // A new file or page starts from the default rectangle.
  const viewer = usePageViewer<CropResult>(PAGE_IMAGE_WIDTH, () => setCrop(DEFAULT_CROP));
  const pageColumn = useShownWidth(viewer.showAt);
  const { run, pageCount, page } = viewer;
  const inputPath = viewer.choice.file;
  const displayName = viewer.choice.name ?? "";

  const cropPages = () => {
    if (inputPath === null) return;
    const rect: CropRect = { x: crop.x, y: crop.y, width: crop.width, height: crop.height };
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(displayName, OUTPUT_SUFFIX.crop)),
      execute: (outputPath) => getPdfService().cropPdf(inputPath, outputPath, rect, applyToText(applyTo, viewer.pageIndex + 1)),
      history: (result) => ({
        tool: "crop",
        toolLabel: t("tool_crop_title"),
        inputFiles: [inputPath],
        outputPath: result.output_path,
      }),
      fallbackError: SHORT_ERROR,
    });
  };

  const result = run.result;
  const showEditor = !result && pageCount > 0;
  // The file zone goes once the pages are shown: the keys go on from the rectangle.
  const area = useFocusOnArrival<HTMLDivElement>(pageCount > 0 ? inputPath : null);
  return (
    <ToolScreen
      title={t("tool_crop_title")}
      subtitle={t("tool_crop_desc")}
      chosen={inputPath !== null ? displayName : null}
      steps={STEPS}
      currentStep={stepOf(pageCount > 0, result !== null)}
      wide
      onBack={onBack}
    >
      {!result && pageCount === 0 && (
        <PageImagesZone loading={viewer.loading} label={t("common_selectFile")} onClick={viewer.choice.choose} />
      )}
      {showEditor && (
        <div className="flex flex-col gap-4 sm:flex-row sm:items-start">
          <div ref={pageColumn} className="min-w-0 flex-1">
            {page ? (
              <CropArea
                key={page.page}
                src={`data:image/png;base64,${page.base64}`}
                alt={`Page ${page.page}`}
                crop={crop}
                onChange={setCrop}
                areaRef={area}
                labels={{
                  area: t("keys_cropArea"),
                  t: t("keys_edgeTop"),
                  r: t("keys_edgeRight"),
                  b: t("keys_edgeBottom"),
                  l: t("keys_edgeLeft"),
                }}
              />
            ) : (
              <PagePending />
            )}
            <PageNavigator index={viewer.pageIndex} count={pageCount} onChange={viewer.turnTo} />
          </div>
          <aside className="flex w-full shrink-0 flex-col gap-3 sm:w-56">
            <div className="flex gap-2 rounded-xl border border-border bg-bg-card p-3 text-xs text-text-secondary">
              <Crop size={14} className="mt-0.5 shrink-0 text-accent" />
              <div className="flex flex-col gap-1.5">
                <p>{HINT}</p>
                <p>{t("keys_cropHint")}</p>
              </div>
            </div>
            <button
              type="button"
              onClick={() => setCrop(DEFAULT_CROP)}
              className="flex items-center justify-center gap-1.5 rounded-lg bg-bg-tertiary py-2 text-xs font-medium text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary"
            >
              <RotateCcw size={13} /> Reset crop
            </button>
            <div
              role="radiogroup"
              aria-label="Pages:"
              className="flex flex-col gap-1.5 rounded-xl border border-border bg-bg-card p-3 text-sm text-text-primary"
            >
              <span className="text-xs font-medium text-text-secondary">Pages:</span>
              <ApplyToChoice value="all" label="All pages" chosen={applyTo} onChoose={setApplyTo} />
              <ApplyToChoice value="current" label="Current page" chosen={applyTo} onChoose={setApplyTo} />
            </div>
            <RunButton
              icon={Crop}
              label={t("crop_button")}
              busyLabel={t("crop_cropping")}
              busy={run.busy}
              onClick={cropPages}
            />
          </aside>
        </div>
      )}
      <ErrorBox text={run.error} />
      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={viewer.startNew} onBack={onBack} />
      )}
    </ToolScreen>
  );
}

function ApplyToChoice({
  value,
  label,
  chosen,
  onChoose,
}: {
  value: ApplyTo;
  label: string;
  chosen: ApplyTo;
  onChoose: (value: ApplyTo) => void;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2">
      <input
        type="radio"
        name="crop-apply-to"
        className="accent-accent"
        checked={chosen === value}
        onChange={() => onChoose(value)}
      />
      {label}
    </label>
  );
}
