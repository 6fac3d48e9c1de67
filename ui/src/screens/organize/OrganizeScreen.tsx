import { GripVertical, RotateCw } from "lucide-react";
import { useState } from "react";
import { ModeButton } from "../../components/ModeButton";
import { HintBox, PageScreenFrame } from "../../components/PageScreenFrame";
import { PageGrid } from "../../components/PageGrid";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, RunButton } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { ascending, toggledPage } from "../../components/pageGridRules";
import { usePageTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputPagesResult } from "../../services/pdfService";
import { ANGLES, cardsInOrder, rotateButtonText, type Angle, type OrganizeMode } from "./organizeRules";

const ROTATE_LABEL = "Organize PDF (Rotate)";
const BUSY_TEXT = "Processing...";

export function OrganizeScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [mode, setMode] = useState<OrganizeMode>("reorder");
  const [degrees, setDegrees] = useState<Angle>(90);
  const [rotation, setRotation] = useState<ReadonlySet<number>>(new Set());
  const pageTool = usePageTool<OutputPagesResult>(() => setRotation(new Set()));
  const { run, choice, pageList, startNew } = pageTool;
  const { result } = run;
  const { pages, setPages, loading } = pageList;
  const { file, name } = choice;

  const saveOrder = () => {
    if (!file || !name || pages.length === 0) return;
    const order = pages.map((card) => card.page);
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.reorder)),
      execute: (outputPath) => getPdfService().reorderPages(file, order, outputPath),
      history: (answer) => ({
        tool: "organize",
        toolLabel: t("tool_organize_title"),
        inputFiles: [file],
        outputPath: answer.output_path,
      }),
    });
  };

  const rotate = () => {
    if (!file || !name) return;
    const chosen = ascending(rotation);
    const angle = degrees;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.rotate)),
      execute: (outputPath) => getPdfService().rotatePages(file, chosen, angle, outputPath),
      history: (answer) => ({ tool: "organize", toolLabel: ROTATE_LABEL, inputFiles: [file], outputPath: answer.output_path }),
    });
  };

  const toggleRotation = (page: number) => setRotation((chosen) => toggledPage(chosen, page));

  return (
    <PageScreenFrame
      title={t("tool_organize_title")}
      subtitle={t("organize_subtitle")}
      stepLabel="Organize"
      tool={pageTool}
      onBack={onBack}
      panel={
        <>
          <div className="flex gap-2">
            <ModeButton icon={GripVertical} label="Reorder" active={mode === "reorder"} onClick={() => setMode("reorder")} />
            <ModeButton icon={RotateCw} label="Rotate" active={mode === "rotate"} onClick={() => setMode("rotate")} />
          </div>
          {mode === "reorder" ? (
            <>
              <HintBox>
                Drag and drop pages to reorder. Hover for rotate/delete actions.
                <span className="text-text-muted">{t("organize_keysHint")}</span>
              </HintBox>
              <PageGrid
                thumbnails={pages}
                images={pageList.images}
                loading={loading}
                mode="reorder"
                selectedPages={rotation}
                onReorder={(order) => setPages((cards) => cardsInOrder(cards, order))}
                onRotatePage={toggleRotation}
                onDeletePage={(page) => setPages((cards) => cards.filter((card) => card.page !== page))}
              />
              <RunButton label="Save new order" busyLabel={BUSY_TEXT} busy={run.busy} onClick={saveOrder} />
            </>
          ) : (
            <>
              <div className="flex flex-col gap-3 rounded-xl border border-border bg-bg-card px-4 py-3">
                <div className="flex flex-wrap items-center gap-2">
                  <span className="text-xs font-medium text-text-secondary">Rotation:</span>
                  {ANGLES.map((angle) => (
                    <ModeButton key={angle} label={`${angle}°`} active={degrees === angle} onClick={() => setDegrees(angle)} />
                  ))}
                </div>
                <p className="text-xs text-text-muted">Click pages to select for rotation (empty = all):</p>
              </div>
              <PageGrid
                thumbnails={pages}
                images={pageList.images}
                loading={loading}
                mode="select"
                selectedPages={rotation}
                onTogglePage={toggleRotation}
                selectColor="accent"
              />
              <RunButton
                icon={RotateCw}
                label={rotateButtonText(rotation.size, degrees)}
                busyLabel={BUSY_TEXT}
                busy={run.busy}
                onClick={rotate}
              />
            </>
          )}
        </>
      }
    >
      <ErrorBox text={run.error} />

      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack} />
      )}
    </PageScreenFrame>
  );
}
