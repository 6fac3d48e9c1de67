import { Scissors } from "lucide-react";
import { useMemo, useState } from "react";
import { HintBox, PageScreenFrame } from "../../components/PageScreenFrame";
import { PageGrid } from "../../components/PageGrid";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, RunButton } from "../../components/ToolScreen";
import { fileNameOf } from "../../components/fileNames";
import { toggledPage } from "../../components/pageGridRules";
import { usePageTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { getPdfService, type SplitResult } from "../../services/pdfService";
import { ModeButton } from "../../components/ModeButton";
import { rangeLabel, rangePairs, splitButtonText, splitOutputFolder, splitRanges, type SplitMode } from "./splitRules";

const ALL_PAGES_HINT = "Preview — each page will become a separate PDF file:";

export function SplitScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [mode, setMode] = useState<SplitMode>("all");
  const [splitPoints, setSplitPoints] = useState<ReadonlySet<number>>(new Set());
  const pageTool = usePageTool<SplitResult>(() => setSplitPoints(new Set()));
  const { run, choice, pageList, startNew } = pageTool;
  const { result } = run;
  const { pages, loading } = pageList;
  const { file } = choice;

  const ranges = useMemo(() => splitRanges(splitPoints, pages.length), [splitPoints, pages.length]);
  const everyPage = useMemo(() => new Set(pages.map((card) => card.page)), [pages]);

  const split = () => {
    if (!file) return;
    const folder = splitOutputFolder(file);
    const pairs = mode === "custom" ? rangePairs(ranges) : null;
    void run.start({
      execute: () => getPdfService().splitPdf(file, folder, pairs),
      history: () => ({ tool: "split", toolLabel: t("tool_split_title"), inputFiles: [file], outputPath: folder }),
    });
  };

  return (
    <PageScreenFrame
      title={t("tool_split_title")}
      subtitle={t("split_subtitle")}
      stepLabel="Split"
      tool={pageTool}
      onBack={onBack}
      panel={
        <>
          <div className="flex gap-2">
            <ModeButton icon={Scissors} label="Split all pages" active={mode === "all"} onClick={() => setMode("all")} />
            <ModeButton icon={Scissors} label="Custom split" active={mode === "custom"} onClick={() => setMode("custom")} />
          </div>
          {mode === "custom" ? (
            <>
              <HintBox>
                Click the <Scissors size={12} className="text-danger" aria-label="scissors" /> icon between pages to set
                split points.
              </HintBox>
              <PageGrid
                thumbnails={pages}
                images={pageList.images}
                loading={loading}
                mode="split"
                splitPoints={splitPoints}
                onToggleSplit={(page) => setSplitPoints((points) => toggledPage(points, page))}
              />
              {splitPoints.size > 0 && (
                <div className="rounded-xl border border-border bg-bg-card px-4 py-3">
                  <p className="text-xs font-medium text-text-secondary">Will create {ranges.length} files:</p>
                  <ul className="mt-2 flex flex-wrap gap-1.5">
                    {ranges.map((range) => (
                      <li key={range.first} className="rounded-md bg-accent-muted px-2 py-0.5 text-xs font-medium text-accent">
                        {rangeLabel(range)}
                      </li>
                    ))}
                  </ul>
                </div>
              )}
            </>
          ) : (
            <>
              <HintBox>
                {ALL_PAGES_HINT}
              </HintBox>
              <PageGrid thumbnails={pages}
                images={pageList.images} loading={loading} mode="select" selectedPages={everyPage} />
            </>
          )}
        </>
      }
    >
      {file && pages.length > 0 && !result && (
        <RunButton
          icon={Scissors}
          label={splitButtonText(mode, splitPoints.size)}
          busyLabel={t("split_splitting")}
          busy={run.busy}
          onClick={split}
        />
      )}

      <ErrorBox text={run.error} />

      {result && (
        <FinishedBox message={result.message} outputPath={result.output_paths[0] ?? ""} onReset={startNew} onBack={onBack}>
          <ul className="mt-3 max-h-36 overflow-y-auto rounded-lg bg-bg-tertiary/50 px-3 py-2">
            {result.output_paths.map((path) => (
              <li key={path} className="truncate text-xs text-text-secondary" title={path}>
                {fileNameOf(path)}
              </li>
            ))}
          </ul>
        </FinishedBox>
      )}
    </PageScreenFrame>
  );
}
