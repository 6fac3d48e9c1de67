import { PenLine } from "lucide-react";
import { useRef, useState, type MouseEvent } from "react";
import { SHORT_ERROR } from "../../components/errorText";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { PageNavigator } from "../../components/PageNavigator";
import { ResultActions } from "../../components/ResultActions";
import { PageImagesZone } from "../../components/PageImagesZone";
import { PagePending } from "../../components/PagePending";
import { ErrorBox, RunButton, stepOf, SuccessBox, ToolScreen } from "../../components/ToolScreen";
import { usePageViewer } from "../../components/usePageViewer";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputPagesResult, type PageThumbnail } from "../../services/pdfService";
import {
  canSign,
  placementAt,
  SIGNATURE_COLORS,
  SIGNATURE_STYLES,
  signatureOptions,
  type Placement,
  type SignatureColor,
} from "./signRules";

const STEPS = ["Select File", "Sign", "Done"];
const PAGE_IMAGE_WIDTH = 600;
const PLACE_HINT = "Click to place signature";
const NAME_PLACEHOLDER = "Your name";
const SAMPLE_NAME = "Signature";

export function SignScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [signerName, setSignerName] = useState("");
  const [style, setStyle] = useState(0);
  const [color, setColor] = useState("black");
  const [placement, setPlacement] = useState<Placement | null>(null);
  // A new file or page needs a new click to place the signature.
  const viewer = usePageViewer<OutputPagesResult>(PAGE_IMAGE_WIDTH, () => setPlacement(null));
  const { run, pageCount, page } = viewer;
  const inputPath = viewer.choice.file;
  const displayName = viewer.choice.name ?? "";
  const swatch = SIGNATURE_COLORS.find((entry) => entry.id === color) ?? SIGNATURE_COLORS[0];

  const sign = () => {
    if (inputPath === null || placement === null || !canSign(true, placement, signerName)) return;
    const options = signatureOptions(signerName, style, color, viewer.pageIndex + 1, placement);
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(displayName, OUTPUT_SUFFIX.sign)),
      execute: (outputPath) => getPdfService().signPdf(inputPath, outputPath, options),
      history: (result) => ({
        tool: "sign",
        toolLabel: t("tool_sign_title"),
        inputFiles: [inputPath],
        outputPath: result.output_path,
      }),
      fallbackError: SHORT_ERROR,
    });
  };

  const startNew = () => {
    viewer.startNew();
    setPlacement(null);
    setSignerName("");
  };

  const result = run.result;
  return (
    <ToolScreen
      title={t("tool_sign_title")}
      subtitle={t("tool_sign_desc")}
      chosen={inputPath !== null ? displayName : null}
      steps={STEPS}
      currentStep={stepOf(pageCount > 0, result !== null)}
      wide
      onBack={onBack}
    >
      {!result && pageCount === 0 && (
        <PageImagesZone loading={viewer.loading} label={t("common_selectFile")} onClick={viewer.choice.choose} />
      )}
      {!result && pageCount > 0 && (
        <div className="flex flex-col gap-4 sm:flex-row sm:items-start">
          <div className="min-w-0 flex-1">
            {page ? (
              <SignaturePlacer
                key={page.page}
                page={page}
                placement={placement}
                name={signerName}
                styleCss={SIGNATURE_STYLES[style].css}
                color={swatch.hex}
                onPlace={setPlacement}
              />
            ) : (
              <PagePending />
            )}
            <PageNavigator index={viewer.pageIndex} count={pageCount} onChange={viewer.turnTo} />
          </div>
          <aside className="flex w-full shrink-0 flex-col gap-4 sm:w-60">
            <label className="flex flex-col gap-1.5">
              <span className="text-xs font-medium text-text-secondary">{t("sign_name")}</span>
              <input
                type="text"
                value={signerName}
                placeholder={NAME_PLACEHOLDER}
                onChange={(event) => setSignerName(event.target.value)}
                className="rounded-lg border border-border bg-bg-tertiary px-3 py-2 text-sm text-text-primary outline-none placeholder:text-text-muted focus:border-accent"
              />
            </label>
            <div role="radiogroup" aria-label={t("sign_style")} className="flex flex-col gap-1.5">
              <span className="text-xs font-medium text-text-secondary">{t("sign_style")}</span>
              {SIGNATURE_STYLES.map((entry) => (
                <label
                  key={entry.id}
                  className={`flex cursor-pointer items-center gap-2 rounded-lg border bg-bg-card px-3 py-2 transition-colors ${
                    style === entry.id ? "border-accent" : "border-border hover:border-border-hover"
                  }`}
                >
                  <input
                    type="radio"
                    name="signature-style"
                    className="sr-only"
                    aria-label={entry.label}
                    checked={style === entry.id}
                    onChange={() => setStyle(entry.id)}
                  />
                  {/* On white, as on the page, so that every ink shows in both themes. */}
                  <span
                    className={`min-w-0 flex-1 truncate rounded-md bg-white px-2 py-0.5 text-lg ${entry.css}`}
                    style={{ color: swatch.hex }}
                  >
                    {signerName || SAMPLE_NAME}
                  </span>
                  <span className="shrink-0 text-[10px] text-text-muted">{entry.label}</span>
                </label>
              ))}
            </div>
            <div className="flex flex-col gap-1.5">
              <span className="text-xs font-medium text-text-secondary">{t("sign_color")}</span>
              <div className="flex gap-2">
                {SIGNATURE_COLORS.map((entry) => (
                  <ColorButton key={entry.id} entry={entry} chosen={color === entry.id} onChoose={() => setColor(entry.id)} />
                ))}
              </div>
            </div>
            <RunButton
              icon={PenLine}
              label={t("sign_button")}
              busyLabel={t("sign_signing")}
              busy={run.busy}
              disabled={!canSign(inputPath !== null, placement, signerName)}
              onClick={sign}
            />
          </aside>
        </div>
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

interface SignaturePlacerProps {
  page: PageThumbnail;
  placement: Placement | null;
  name: string;
  styleCss: string;
  color: string;
  onPlace: (placement: Placement) => void;
}

/** The page image: a click places the signature, which is previewed with its bottom-left at that point. */
function SignaturePlacer({ page, placement, name, styleCss, color, onPlace }: SignaturePlacerProps) {
  const imageRef = useRef<HTMLImageElement>(null);
  const place = (event: MouseEvent) => {
    const image = imageRef.current;
    if (image) onPlace(placementAt(image.getBoundingClientRect(), event.clientX, event.clientY));
  };
  return (
    <div className="relative cursor-crosshair overflow-hidden rounded-lg select-none" onClick={place}>
      <img
        ref={imageRef}
        src={`data:image/png;base64,${page.base64}`}
        alt={`Page ${page.page}`}
        draggable={false}
        className="block w-full"
      />
      {placement === null ? (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center bg-black/10">
          <span className="rounded-full bg-black/50 px-3 py-1.5 text-xs font-medium text-white">{PLACE_HINT}</span>
        </div>
      ) : (
        name.trim() !== "" && (
          <span
            className={`pointer-events-none absolute -translate-y-full text-lg whitespace-pre ${styleCss}`}
            style={{ left: `${placement.x * 100}%`, top: `${placement.y * 100}%`, color }}
          >
            {name}
          </span>
        )
      )}
    </div>
  );
}

function ColorButton({ entry, chosen, onChoose }: { entry: SignatureColor; chosen: boolean; onChoose: () => void }) {
  return (
    <button
      type="button"
      title={entry.label}
      aria-label={entry.label}
      aria-pressed={chosen}
      onClick={onChoose}
      className={`size-7 rounded-full border-2 transition-transform ${chosen ? "scale-110 border-accent" : "border-border"}`}
      style={{ backgroundColor: entry.hex }}
    />
  );
}
