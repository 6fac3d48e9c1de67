import { CheckCircle2, FileText, GitCompareArrows, Minus, Plus, Upload } from "lucide-react";
import { ErrorBox, FileZone, RunButton, stepOf, ToolScreen, useBroughtIntoView } from "../../components/ToolScreen";
import { SHORT_ERROR } from "../../components/errorText";
import { REPLACE_HINT } from "../../components/PdfFileZone";
import { usePdfChoice } from "../../components/usePdfChoice";
import { useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { getPdfService, type CompareResult, type PageDiff } from "../../services/pdfService";
import { changeCountText, diffRows, isIdentical, pageCountText, SLOT_LABELS } from "./compareReport";

const STEPS = ["Select Files", "Compare", "Report"];

function Slot({ label, fileName, onClick }: { label: string; fileName: string | null; onClick: () => void }) {
  return fileName ? (
    <FileZone icon={FileText} chosen label={fileName} hint={REPLACE_HINT} onClick={onClick} />
  ) : (
    <FileZone icon={Upload} label={label} onClick={onClick} />
  );
}

/** The report's head; it takes the focus when the report comes, as a result does on every screen. */
function Summary({ report }: { report: CompareResult }) {
  const identical = isIdentical(report);
  const box = useBroughtIntoView<HTMLDivElement>(report.message);
  return (
    <div ref={box} role="status" tabIndex={-1} className="animate-scaleIn rounded-xl border border-border bg-bg-card p-5 outline-none">
      <p className="flex items-start gap-2 text-sm font-medium text-text-primary">
        {identical ? (
          <CheckCircle2 size={16} className="mt-0.5 shrink-0 text-success" />
        ) : (
          <GitCompareArrows size={16} className="mt-0.5 shrink-0 text-accent" />
        )}
        <span className="min-w-0 break-words">{report.message}</span>
      </p>
      <p className="mt-2 flex flex-wrap gap-x-4 gap-y-1 text-xs text-text-muted">
        <span>{pageCountText("A", report.total_pages_a)}</span>
        <span>{pageCountText("B", report.total_pages_b)}</span>
        <span className="font-semibold text-accent">{changeCountText(report)}</span>
      </p>
    </div>
  );
}

function PageCard({ diff }: { diff: PageDiff }) {
  return (
    <section className="overflow-hidden rounded-xl border border-border bg-bg-card">
      <h2 className="border-b border-border bg-bg-secondary/50 px-4 py-2 text-xs font-semibold text-text-primary">
        Page {diff.page}
      </h2>
      <div className="max-h-60 overflow-y-auto p-2 font-mono text-xs">
        {diffRows(diff).map((row, index) => {
          const removed = row.kind === "removed";
          const Icon = removed ? Minus : Plus;
          return (
            <div
              key={index}
              className={`flex items-start gap-2 rounded px-2 py-0.5 ${
                removed ? "bg-danger/5 text-danger" : "bg-success/5 text-success"
              }`}
            >
              <Icon size={12} className="mt-0.5 shrink-0" aria-label={removed ? "removed" : "added"} />
              <span className="min-w-0 break-all whitespace-pre-wrap">{row.text}</span>
            </div>
          );
        })}
      </div>
    </section>
  );
}

// The tool writes nothing: its report is shown here and kept nowhere, so
// there is no history record and no result actions.
export function CompareScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const run = useToolRun<CompareResult>();
  const fileA = usePdfChoice(run.reset, run.setError);
  const fileB = usePdfChoice(run.reset, run.setError);
  const report = run.result;
  const bothChosen = fileA.file !== null && fileB.file !== null;

  const compare = () => {
    const [a, b] = [fileA.file, fileB.file];
    if (a === null || b === null) return;
    void run.start({ execute: () => getPdfService().comparePdf(a, b), fallbackError: SHORT_ERROR });
  };

  const compareAnother = () => {
    fileA.clear();
    fileB.clear();
    run.reset();
  };

  return (
    <ToolScreen
      title={t("tool_compare_title")}
      subtitle={t("tool_compare_desc")}
      steps={STEPS}
      currentStep={stepOf(bothChosen, report !== null)}
      wide
      onBack={onBack}
    >
      {/* The report reads best a little wider than the other tools' column. */}
      <div className="mx-auto flex w-full max-w-3xl flex-col gap-4">
        {!report && (
          <>
            <div className="grid grid-cols-2 gap-3">
              <Slot label={SLOT_LABELS.a} fileName={fileA.name} onClick={fileA.choose} />
              <Slot label={SLOT_LABELS.b} fileName={fileB.name} onClick={fileB.choose} />
            </div>
            {bothChosen && (
              <RunButton
                icon={GitCompareArrows}
                label={t("compare_button")}
                busyLabel={t("compare_comparing")}
                busy={run.busy}
                onClick={compare}
              />
            )}
          </>
        )}
        <ErrorBox text={run.error} />
        {report && (
          <>
            <Summary report={report} />
            {report.diffs.map((diff) => (
              <PageCard key={diff.page} diff={diff} />
            ))}
            <button
              type="button"
              onClick={compareAnother}
              className="w-full rounded-xl bg-bg-tertiary py-3 text-sm font-medium text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary"
            >
              Compare Another
            </button>
          </>
        )}
      </div>
    </ToolScreen>
  );
}
