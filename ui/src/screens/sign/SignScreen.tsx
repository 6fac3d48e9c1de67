import { PenLine } from "lucide-react";
import { useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent, type Ref } from "react";
import { pointAfterKey } from "../../components/arrowKeys";
import { KeyHint, KeyMark } from "../../components/KeyMark";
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
import { getPdfService, type OutputPagesResult, type PageSize, type PageThumbnail } from "../../services/pdfService";
import {
  canSign,
  fixedWidth,
  KEY_MARK_START,
  keptOnPage,
  placementAt,
  SIGNATURE_COLORS,
  SIGNATURE_FONT_SIZE,
  SIGNATURE_STYLES,
  signatureFace,
  signatureOptions,
  type Placement,
  type SignatureColor,
  type SignatureFace,
  type TextExtent,
} from "./signRules";
import { usePageSize } from "./usePageSize";

const STEPS = ["Select File", "Sign", "Done"];
// The page fills its column beside the side column (sm:w-60): in the wide column
// this wide, in a narrower window as wide as the column measures.
const PAGE_IMAGE_WIDTH = pageWidthBeside(240);
const PLACE_HINT = "Click to place signature";
const NAME_PLACEHOLDER = "Your name";
const SAMPLE_NAME = "Signature";
const CUT_WARNING = "This name is larger than the page: the signed file will show it cut at the page's edge.";

export function SignScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [signerName, setSignerName] = useState("");
  const [style, setStyle] = useState(0);
  const [color, setColor] = useState("black");
  const [placement, setPlacement] = useState<Placement | null>(null);
  // A new file or page needs a new click to place the signature.
  const viewer = usePageViewer<OutputPagesResult>(PAGE_IMAGE_WIDTH, () => setPlacement(null));
  const pageColumn = useShownWidth(viewer.showAt);
  const { run, pageCount, page } = viewer;
  const inputPath = viewer.choice.file;
  const displayName = viewer.choice.name ?? "";
  const swatch = SIGNATURE_COLORS.find((entry) => entry.id === color) ?? SIGNATURE_COLORS[0];
  const signedName = signerName.trim();
  const face = signatureFace(SIGNATURE_STYLES[style], signedName);
  const pageSize = usePageSize(inputPath, page?.page ?? null, page && page.width > 0 ? page.height / page.width : 792 / 612);
  // The room the name takes, measured in the preview: where it really
  // stands follows from it, so the file gets what the preview shows.
  const [extent, setExtent] = useState<TextExtent | null>(null);
  const kept = placement && pageSize && extent && signedName !== "" ? keptOnPage(placement, extent, pageSize) : null;

  const sign = () => {
    if (inputPath === null || kept === null || !canSign(true, kept.placement, signerName)) return;
    const options = signatureOptions(signerName, style, color, viewer.pageIndex + 1, kept.placement);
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
  // The file zone goes once the pages are shown: the keys go on from the page.
  const pageStop = useFocusOnArrival<HTMLDivElement>(pageCount > 0 ? inputPath : null);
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
          <div ref={pageColumn} className="min-w-0 flex-1">
            {page ? (
              <SignaturePlacer
                key={page.page}
                page={page}
                size={pageSize}
                placement={kept?.placement ?? placement}
                name={signedName}
                face={face}
                color={swatch.hex}
                onPlace={setPlacement}
                onMeasure={setExtent}
                keyHint={t("keys_placeHint")}
                pageRef={pageStop}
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
                    className="min-w-0 flex-1 truncate rounded-md bg-white px-2 py-0.5 text-lg"
                    style={{ ...faceStyle(signatureFace(entry, signerName || SAMPLE_NAME)), color: swatch.hex }}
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
            {/* Beside the button, so that it is read before signing. */}
            {kept?.cut && (
              <p role="note" className="text-xs text-warning">
                {CUT_WARNING}
              </p>
            )}
            <RunButton
              icon={PenLine}
              label={t("sign_button")}
              busyLabel={t("sign_signing")}
              busy={run.busy}
              disabled={!canSign(inputPath !== null, placement, signerName) || kept === null}
              onClick={sign}
            />
          </aside>
        </div>
      )}
      <ErrorBox text={run.error} />
      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack} />
      )}
    </ToolScreen>
  );
}

interface SignaturePlacerProps {
  page: PageThumbnail;
  /** The page in points; the preview is drawn in them, so it scales with the image as the file's text does. */
  size: PageSize | null;
  placement: Placement | null;
  /** The name as the file gets it. */
  name: string;
  face: SignatureFace;
  color: string;
  onPlace: (placement: Placement) => void;
  /** The room the drawn name takes, in points (none without a name). */
  onMeasure: (extent: TextExtent | null) => void;
  /** How the keys place the signature, shown while the page has the focus. */
  keyHint: string;
  pageRef?: Ref<HTMLDivElement>;
}

/** The face as CSS: letters as the PDF sets them, without kerning or ligatures. */
function faceStyle(face: SignatureFace): CSSProperties {
  return {
    fontFamily: face.family,
    fontStyle: "italic",
    fontWeight: face.bold ? 700 : 400,
    fontKerning: "none",
    fontVariantLigatures: "none",
  };
}

/**
 * The page image: a click places the signature. The preview is drawn in the
 * page's own points, its baseline starting at the placement, in the face and
 * size of the file, and cut at the page's edges as the file would be.
 *
 * With the keys: the page is one stop; while it has the focus a mark shows
 * where the signature goes, the arrows move it (Shift in larger steps) and
 * Enter places the signature there. Once placed, the arrows move the
 * signature itself.
 */
function SignaturePlacer({ page, size, placement, name, face, color, onPlace, onMeasure, keyHint, pageRef }: SignaturePlacerProps) {
  const imageRef = useRef<HTMLImageElement>(null);
  const textRef = useRef<SVGTextElement>(null);
  const [keyMark, setKeyMark] = useState(KEY_MARK_START);
  const [focused, setFocused] = useState(false);
  const mark = placement ?? keyMark;
  const place = (event: MouseEvent) => {
    const image = imageRef.current;
    if (image) onPlace(placementAt(image.getBoundingClientRect(), event.clientX, event.clientY));
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onPlace(mark);
      return;
    }
    const moved = pointAfterKey(mark, event.key, event.shiftKey);
    if (!moved) return;
    event.preventDefault(); // the arrows would scroll the screen
    setKeyMark(moved);
    if (placement) onPlace(moved);
  };
  const drawn = placement !== null && name !== "" && size !== null;
  const y = drawn ? placement.y * size.height : 0;

  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text) {
      onMeasure(null);
      return;
    }
    const box = text.getBBox();
    // A typewriter face's width is known: the window's own may be a little
    // wider (advances rounded to whole pixels).
    const width = fixedWidth(face, name, SIGNATURE_FONT_SIZE) ?? text.getComputedTextLength();
    onMeasure({ width, above: y - box.y, below: box.y + box.height - y });
    // Measured again only when the name, face or page changes: the room a
    // name takes does not depend on where it stands.
  }, [drawn, name, face, size, onMeasure]);

  return (
    <div
      ref={pageRef}
      tabIndex={0}
      role="group"
      aria-label={`Page ${page.page}`}
      aria-description={keyHint}
      aria-keyshortcuts="ArrowLeft ArrowRight ArrowUp ArrowDown Enter"
      className="relative cursor-crosshair overflow-hidden rounded-lg outline-none select-none focus-visible:ring-2 focus-visible:ring-accent"
      onClick={place}
      onKeyDown={onKeyDown}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
    >
      <img
        ref={imageRef}
        src={`data:image/png;base64,${page.base64}`}
        alt={`Page ${page.page}`}
        draggable={false}
        className="block w-full"
      />
      {focused && (
        <>
          <KeyMark at={mark} />
          <KeyHint text={keyHint} />
        </>
      )}
      {placement === null ? (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center bg-black/10">
          <span className="rounded-full bg-black/50 px-3 py-1.5 text-xs font-medium text-white">{PLACE_HINT}</span>
        </div>
      ) : (
        drawn && (
          <svg
            aria-hidden
            className="pointer-events-none absolute inset-0 h-full w-full"
            viewBox={`0 0 ${size.width} ${size.height}`}
            preserveAspectRatio="none"
          >
            <text
              ref={textRef}
              x={placement.x * size.width}
              y={y}
              fontSize={SIGNATURE_FONT_SIZE}
              textLength={fixedWidth(face, name, SIGNATURE_FONT_SIZE)}
              lengthAdjust="spacing"
              fill={color}
              // Unhinted letter widths at any scale: as wide as in the file.
              textRendering="geometricPrecision"
              style={{ ...faceStyle(face), whiteSpace: "pre" }}
            >
              {name}
            </text>
          </svg>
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
