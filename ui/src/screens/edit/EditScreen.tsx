import { CheckCircle2, LoaderCircle, Save, Upload } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { rejectionText } from "../../components/errorText";
import { editedPath, fileNameOf } from "../../components/fileNames";
import { PagePending } from "../../components/PagePending";
import { ErrorBox, ScreenHeader, useFocusOnArrival } from "../../components/ToolScreen";
import { usePageImages } from "../../components/usePageImages";
import { usePageSource } from "../../components/usePageSource";
import { useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdf, pickPdfOutput } from "../../services/dialogs";
import { getPdfService } from "../../services/pdfService";
import {
  canvasCursor,
  POINTER_AT_REST,
  pointerMove,
  pointerPress,
  pointerRelease,
  type EditMode,
  type PointerStep,
} from "./canvasRules";
import { canvasMeasure } from "./drawPage";
import {
  addDrawing,
  annotationsJson,
  clearPage,
  commitText,
  countOnPage,
  moveText,
  undoOnPage,
  type EditAnnotation,
  type Point,
  type TextStyle,
} from "./editAnnotations";
import { EditToolbar } from "./EditToolbar";
import { PageCanvas } from "./PageCanvas";
import { PageStrip } from "./PageStrip";
import { TextPopup } from "./TextPopup";
import { usePageImageCache } from "./usePageImageCache";

const PAGE_IMAGE_WIDTH = 800;
// The strip shows pages 67 CSS px wide (its 96 less its padding and border,
// and the entry's border and padding; less a scroll bar's room where one
// stands beside them): small images of their own keep the large ones for the
// page in view, and scrolling the strip cheap. They are made as wide as the
// strip shows them, times the screen's ratio, as every page image is.
const STRIP_IMAGE_WIDTH = 67;
const HISTORY_LABEL = "Edit PDF";

interface Popup {
  anchor: Point;
  text: string;
  /** The text box being changed; null for a new one. */
  editing: string | null;
}

export function EditScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [inputPath, setInputPath] = useState("");
  const [pageIndex, setPageIndex] = useState(0);
  const [loadError, setLoadError] = useState("");
  const [mode, setMode] = useState<EditMode>("select");
  const [style, setStyle] = useState<TextStyle>({ fontSize: 16, color: "#000000", bold: false, italic: false, underline: false });
  const [lineWidth, setLineWidth] = useState(2);
  const [annotations, setAnnotations] = useState<EditAnnotation[]>([]);
  const [popup, setPopup] = useState<Popup | null>(null);
  // The pointer's state is read and written by every pointer event at once
  // (events may come faster than renders); the copy in state draws it.
  const pointer = useRef(POINTER_AT_REST);
  const [pointerView, setPointerView] = useState(POINTER_AT_REST);
  const images = usePageImages(PAGE_IMAGE_WIDTH, pageIndex);
  const strip = usePageSource(STRIP_IMAGE_WIDTH);
  // The width the strip's entries were measured at, for its images when it opens.
  const stripWidth = useRef(STRIP_IMAGE_WIDTH);
  const showStripAt = useCallback((width: number) => (stripWidth.current = width), []);
  const [stripToOpen, setStripToOpen] = useState<{ path: string; count: number } | null>(null);
  const page = images.image;
  const pageCount = images.count;
  const pageImage = usePageImageCache(page, pageIndex);
  const save = useToolRun<string>();
  const measure = useMemo(canvasMeasure, []);

  // The file zone goes once the pages are shown: the keys go on from the strip.
  const stripStop = useFocusOnArrival<HTMLButtonElement>(pageCount > 0 && !images.loading ? inputPath : null);
  // A text typed after Enter on the page hands the focus back to the page.
  const canvas = useRef<HTMLCanvasElement>(null);
  const popupFromKeys = useRef(false);
  const pageEdits = countOnPage(annotations, pageIndex);
  const annotatedPages = useMemo(() => new Set(annotations.map((annotation) => annotation.page)), [annotations]);
  const error = save.error ?? loadError;

  // A page turned to later whose image cannot be made.
  const pageFailure = images.failure;
  useEffect(() => {
    if (pageFailure) setLoadError(rejectionText(pageFailure.failure));
  }, [pageFailure]);

  const openDocument = async () => {
    const path = await pickPdf();
    if (path === null) return;
    setInputPath(path);
    setLoadError("");
    save.reset();
    setAnnotations([]);
    setPageIndex(0);
    pageImage.forget();
    strip.clear();
    setStripToOpen(null);
    const loaded = await images.load(path);
    if (loaded && "failure" in loaded) setLoadError(rejectionText(loaded.failure));
    // The strip shows once the first page has come; its count is known by then.
    else if (loaded) setStripToOpen({ path, count: loaded.count });
  };

  // The strip opens once the page in view is painted (or a moment later,
  // should it never decode): on a long document its entries and their images
  // would otherwise hold up that first paint.
  const firstPagePainted = pageImage.image !== null;
  const openStrip = strip.open;
  useEffect(() => {
    if (!stripToOpen) return;
    const open = () => {
      setStripToOpen(null);
      void openStrip(stripToOpen.path, stripToOpen.count, stripWidth.current);
    };
    if (firstPagePainted) {
      const frame = requestAnimationFrame(() => requestAnimationFrame(open));
      return () => cancelAnimationFrame(frame);
    }
    const timer = window.setTimeout(open, 2000);
    return () => window.clearTimeout(timer);
  }, [stripToOpen, firstPagePainted, openStrip]);

  const step = (next: PointerStep) => {
    pointer.current = next.state;
    setPointerView(next.state);
    const effect = next.effect;
    if (!effect) return;
    switch (effect.kind) {
      case "openNewText":
        setPopup({ anchor: effect.at, text: "", editing: null });
        break;
      case "openText": {
        const { text } = effect;
        setStyle({ fontSize: text.fontSize, color: text.color, bold: text.bold, italic: text.italic, underline: text.underline });
        setPopup({ anchor: { x: text.x, y: text.y }, text: text.text, editing: text.id });
        break;
      }
      case "moveText":
        setAnnotations((list) => moveText(list, effect.id, effect.x, effect.y));
        break;
      case "addDrawing": {
        const points = effect.points;
        setAnnotations((list) => addDrawing(list, Date.now(), pageIndex, points, style.color, lineWidth));
        break;
      }
    }
  };

  const scene = { mode, annotations, page: pageIndex, measure };

  const closePopup = () => {
    setPopup(null);
    if (popupFromKeys.current) {
      popupFromKeys.current = false;
      // Once the pop-up has gone (the field held the focus).
      requestAnimationFrame(() => canvas.current?.focus());
    }
  };

  const placeByKeys = (point: Point) => {
    popupFromKeys.current = true;
    const pressed = pointerPress(pointer.current, scene, point);
    step(pressed);
    step(pointerRelease(pressed.state));
    if (!pressed.effect) popupFromKeys.current = false;
  };

  const commitPopup = () => {
    if (!popup) return;
    const { anchor, text, editing } = popup;
    setAnnotations((list) => commitText(list, editing, anchor, text, style, Date.now(), pageIndex));
    closePopup();
    if (mode === "text") setMode("select");
  };

  const turnTo = useCallback(
    (index: number) => {
      if (index >= 0 && index < pageCount) setPageIndex(index);
    },
    [pageCount],
  );

  const saveDocument = () => {
    if (annotations.length === 0) return;
    const sizes = Array.from({ length: pageCount }, (_, index) => images.source?.sizeOf(index + 1));
    const json = annotationsJson(annotations, sizes);
    const source = inputPath;
    void save.start({
      chooseOutput: () => pickPdfOutput(editedPath(source)),
      execute: async (outputPath) => {
        await getPdfService().applyPdfEdits(source, outputPath, json);
        return outputPath;
      },
      history: (_, outputPath) => ({ tool: "edit", toolLabel: HISTORY_LABEL, inputFiles: [source], outputPath }),
      describeError: rejectionText,
    });
  };

  const startOver = () => {
    save.reset();
    setAnnotations([]);
    images.clear();
    strip.clear();
    setStripToOpen(null);
    setInputPath("");
    setLoadError("");
    setPageIndex(0);
  };

  if (save.result !== null) {
    return (
      <div className="flex h-full animate-fadeInUp flex-col items-center justify-center gap-3 p-6 text-center">
        <CheckCircle2 size={56} strokeWidth={1.5} className="text-success" />
        <DoneHeading text={t("common_done")} />
        <p className="max-w-full truncate text-sm text-text-secondary">{fileNameOf(save.result)}</p>
        <div className="mt-2 flex gap-2">
          <button
            type="button"
            onClick={startOver}
            className="rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-white transition-colors hover:bg-accent-hover"
          >
            {t("common_reset")}
          </button>
          <button
            type="button"
            onClick={onBack}
            className="rounded-lg bg-bg-tertiary px-4 py-2 text-sm font-medium text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary"
          >
            {t("common_back")}
          </button>
        </div>
      </div>
    );
  }

  const marked = [pointerView.hovered, pointerView.drag?.id].filter((id): id is string => id != null);
  return (
    <div className="flex h-full flex-col">
      <ScreenHeader
        title={t("tool_edit_title")}
        line={inputPath !== "" ? fileNameOf(inputPath) : null}
        accent
        onBack={onBack}
      >
        {pageCount > 0 && (
          <button
            type="button"
            onClick={saveDocument}
            disabled={annotations.length === 0 || save.busy}
            className="flex shrink-0 items-center gap-2 rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-white transition-colors hover:bg-accent-hover disabled:cursor-not-allowed disabled:bg-accent/50"
          >
            {save.busy ? <LoaderCircle size={16} className="animate-spin" /> : <Save size={16} />}
            {save.busy ? t("edit_saving") : t("edit_button")}
          </button>
        )}
      </ScreenHeader>
      {error && (
        <div className="px-6 pt-4">
          <ErrorBox text={error} />
        </div>
      )}
      {inputPath === "" && !images.loading && (
        <div className="flex flex-1 items-center justify-center p-6">
          <button
            type="button"
            onClick={openDocument}
            className="group flex w-full max-w-xl flex-col items-center gap-3 rounded-2xl border-2 border-dashed border-border px-8 py-16 text-center transition-colors hover:border-accent/50 hover:bg-bg-elevated"
          >
            <Upload size={44} strokeWidth={1.5} className="text-text-muted transition-colors group-hover:text-accent" />
            <span className="text-base font-medium text-text-primary">{t("common_selectFile")}</span>
            <span className="text-sm text-text-muted">{t("edit_subtitle")}</span>
          </button>
        </div>
      )}
      {images.loading && (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 text-sm text-text-secondary">
          <LoaderCircle size={32} className="animate-spin text-accent" />
          {t("common_processing")}
        </div>
      )}
      {!images.loading && pageCount > 0 && (
        <div className="flex min-h-0 flex-1">
          <PageStrip
            images={strip.source}
            count={pageCount}
            current={pageIndex}
            annotated={annotatedPages}
            label={t("keys_pageList")}
            onPick={turnTo}
            currentRef={stripStop}
            onImageWidth={showStripAt}
          />
          <div className="flex min-w-0 flex-1 flex-col">
            <EditToolbar
              mode={mode}
              color={style.color}
              fontSize={style.fontSize}
              lineWidth={lineWidth}
              pageIndex={pageIndex}
              pageCount={pageCount}
              pageEdits={pageEdits}
              totalEdits={annotations.length}
              labels={{ addText: t("edit_addText"), draw: t("edit_draw"), undo: t("edit_undo"), clear: t("edit_clear") }}
              onMode={setMode}
              onColor={(color) => setStyle((current) => ({ ...current, color }))}
              onFontSize={(fontSize) => setStyle((current) => ({ ...current, fontSize }))}
              onLineWidth={setLineWidth}
              onUndo={() => setAnnotations((list) => undoOnPage(list, pageIndex))}
              onClear={() => setAnnotations((list) => clearPage(list, pageIndex))}
              onPage={turnTo}
            />
            <div className="flex flex-1 justify-center overflow-auto bg-bg-primary p-6">
              <div className="h-fit min-w-0 max-w-full">
                {page ? (
                  <PageCanvas
                    scene={{
                      // Annotations live in the page's layout units (an 800-wide
                      // page), whatever the image's pixels: what is saved does
                      // not depend on the screen.
                      width: page.width / images.scale,
                      height: page.height / images.scale,
                      image: pageImage.image,
                      annotations,
                      page: pageIndex,
                      stroke: pointerView.stroke,
                      color: style.color,
                      lineWidth,
                      popupAnchor: popup?.anchor ?? null,
                      marked,
                    }}
                    pixelScale={images.scale}
                    cursor={canvasCursor(mode, pointerView)}
                    onPress={(point) => step(pointerPress(pointer.current, scene, point))}
                    onMove={(point) => step(pointerMove(pointer.current, scene, point))}
                    onRelease={() => step(pointerRelease(pointer.current))}
                    onKeyPlace={placeByKeys}
                    keyHint={t("keys_placeHint")}
                    canvasRef={canvas}
                  />
                ) : (
                  <div className="w-64">
                    <PagePending />
                  </div>
                )}
              </div>
            </div>
          </div>
        </div>
      )}
      {popup && (
        <TextPopup
          heading={t("edit_addText")}
          commitLabel={t("edit_addText")}
          cancelLabel={t("common_cancel")}
          text={popup.text}
          style={style}
          onText={(text) => setPopup((open) => (open ? { ...open, text } : open))}
          onStyle={setStyle}
          onCommit={commitPopup}
          onCancel={closePopup}
        />
      )}
    </div>
  );
}

/** The done view's heading: the result takes the focus, as on the other screens, so Tab goes on to its buttons. */
function DoneHeading({ text }: { text: string }) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus(), []);
  return (
    <h1 ref={heading} tabIndex={-1} role="status" className="text-lg font-semibold text-text-primary outline-none">
      {text}
    </h1>
  );
}
