import { EyeOff, Plus, Search, X } from "lucide-react";
import { useState } from "react";
import { SHORT_ERROR } from "../../components/errorText";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { PdfFileZone } from "../../components/PdfFileZone";
import { PdfPreview } from "../../components/PdfPreview";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, RunButton, stepOf, ToolScreen } from "../../components/ToolScreen";
import { usePdfTool } from "../../components/usePdfTool";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type RedactResult } from "../../services/pdfService";
import { countLine, redactionResult, withTerm } from "./redactRules";

const STEPS = ["Select File", "Search & Redact", "Done"];
const HINT =
  "Select and search text or pages to start redacting sensitive content. Redacted text will be permanently removed and covered with black rectangles.";
const TERM_PLACEHOLDER = "Enter text to redact...";

export function RedactScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [termInput, setTermInput] = useState("");
  const [terms, setTerms] = useState<string[]>([]);
  // Another file keeps the terms; "Start New" clears them.
  const { run, choice, startNew } = usePdfTool<RedactResult>((path) => {
    if (path !== null) return;
    setTerms([]);
    setTermInput("");
  });
  const inputPath = choice.file;
  const displayName = choice.name ?? "";

  const addTerm = () => {
    const next = withTerm(terms, termInput);
    if (next === null) return;
    setTerms(next);
    setTermInput("");
  };

  // One command run takes every term in list order, each searched in what
  // the terms before it left; the result shows the sum of their occurrences.
  const redact = () => {
    if (inputPath === null || terms.length === 0) return;
    const searchTexts = [...terms];
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(displayName, OUTPUT_SUFFIX.redact)),
      execute: async (outputPath) => {
        const reply = await getPdfService().redactPdfTerms(inputPath, outputPath, searchTexts);
        return redactionResult(outputPath, reply);
      },
      history: (_, outputPath) => ({
        tool: "redact",
        toolLabel: t("tool_redact_title"),
        inputFiles: [inputPath],
        outputPath,
      }),
      fallbackError: SHORT_ERROR,
    });
  };

  const result = run.result;
  return (
    <ToolScreen
      title={t("tool_redact_title")}
      subtitle={t("tool_redact_desc")}
      chosen={inputPath !== null ? displayName : null}
      steps={STEPS}
      currentStep={stepOf(inputPath !== null, result !== null)}
      onBack={onBack}
    >
      {!result && (
        <>
          <div className="flex gap-3 rounded-xl border border-border bg-bg-card p-4 text-xs text-text-secondary">
            <EyeOff size={16} className="mt-0.5 shrink-0 text-danger" />
            <p>{HINT}</p>
          </div>
          <PdfFileZone name={choice.name} onClick={choice.choose} />
          {inputPath !== null && (
            <>
              <PdfPreview filePath={inputPath} />
              <TermPanel
                label={t("redact_search")}
                termInput={termInput}
                terms={terms}
                onType={setTermInput}
                onAdd={addTerm}
                onRemove={(term) => setTerms((listed) => listed.filter((entry) => entry !== term))}
              />
              <RunButton
                icon={EyeOff}
                label={t("redact_button")}
                busyLabel={t("redact_redacting")}
                busy={run.busy}
                disabled={terms.length === 0}
                onClick={redact}
              />
            </>
          )}
        </>
      )}
      <ErrorBox text={run.error} />
      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack}>
          <p className="mt-3 flex items-center gap-2 text-xs text-text-secondary">
            <EyeOff size={14} className="shrink-0 text-danger" />
            <span className="font-medium text-text-primary">Redacted</span>
            <span>{countLine(result.total_redacted, result.total_pages)}</span>
          </p>
        </FinishedBox>
      )}
    </ToolScreen>
  );
}

interface TermPanelProps {
  label: string;
  termInput: string;
  terms: string[];
  onType: (text: string) => void;
  onAdd: () => void;
  onRemove: (term: string) => void;
}

function TermPanel({ label, termInput, terms, onType, onAdd, onRemove }: TermPanelProps) {
  return (
    <div className="flex flex-col gap-3 rounded-xl border border-border bg-bg-card p-4">
      <label htmlFor="redact-term" className="text-xs font-medium text-text-secondary">
        {label}
      </label>
      <div className="flex gap-2">
        <div className="relative min-w-0 flex-1">
          <Search size={14} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-text-muted" />
          <input
            id="redact-term"
            type="text"
            value={termInput}
            placeholder={TERM_PLACEHOLDER}
            onChange={(event) => onType(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                onAdd();
              }
            }}
            className="w-full rounded-lg border border-border bg-bg-tertiary py-2 pr-3 pl-8 text-sm text-text-primary outline-none placeholder:text-text-muted focus:border-accent"
          />
        </div>
        <button
          type="button"
          onClick={onAdd}
          disabled={termInput.trim() === ""}
          className="flex shrink-0 items-center gap-1 rounded-lg bg-bg-tertiary px-3 text-xs font-medium text-text-secondary transition-colors hover:bg-bg-elevated hover:text-text-primary disabled:cursor-not-allowed disabled:opacity-50"
        >
          <Plus size={13} /> Add
        </button>
      </div>
      {terms.length > 0 && (
        <ul className="flex flex-wrap gap-2">
          {terms.map((term) => (
            <li
              key={term}
              className="flex max-w-full items-center gap-1 rounded-full border border-danger/30 bg-danger-muted py-1 pr-1 pl-3 text-xs text-danger"
            >
              <span className="min-w-0 truncate">{term}</span>
              <button
                type="button"
                aria-label={`Remove ${term}`}
                onClick={() => onRemove(term)}
                className="shrink-0 rounded-full p-0.5 transition-colors hover:bg-danger/20"
              >
                <X size={12} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
