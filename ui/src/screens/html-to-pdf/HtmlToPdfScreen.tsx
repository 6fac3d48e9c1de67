import { Code, FileText, Globe, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { ModeButton } from "../../components/ModeButton";
import { OptionCard, OptionField, textInputClass } from "../../components/OptionControls";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, RunButton, stepOf, ToolScreen } from "../../components/ToolScreen";
import { outputRecord, useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { getFileService } from "../../services/fileService";
import { getPdfService, type OutputResult } from "../../services/pdfService";
import { htmlOutputPath, isGiven, sourceOf, type SourceMode, type SourceTexts } from "./htmlSource";

const STEPS = ["Enter Source", "Convert", "Done"];
const SUBTITLE = "Convert a webpage or HTML code to PDF";
const BROWSER_HINT = "Requires Google Chrome, Microsoft Edge, or Brave browser installed.";
const HTML_PLACEHOLDER = "<html><body><h1>Hello World</h1></body></html>";

const MODES: readonly { mode: SourceMode; icon: LucideIcon; label: string }[] = [
  { mode: "url", icon: Globe, label: "URL" },
  { mode: "html", icon: Code, label: "HTML Code" },
];

const EMPTY_TEXTS: SourceTexts = { url: "", html: "" };

export function HtmlToPdfScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const run = useToolRun<OutputResult>();
  const [mode, setMode] = useState<SourceMode>("url");
  const [texts, setTexts] = useState<SourceTexts>(EMPTY_TEXTS);
  const { result } = run;
  const source = sourceOf(mode, texts);

  const convert = () => {
    if (!isGiven(source)) return;
    const isUrl = mode === "url";
    void run.start({
      // The home folder is asked for on every run.
      execute: async () => {
        const outputPath = htmlOutputPath(await getFileService().getHomeDir());
        return getPdfService().htmlToPdf(source, outputPath, isUrl);
      },
      history: outputRecord("html-to-pdf", t("tool_html_title"), [source]),
    });
  };

  const startNew = () => {
    setTexts(EMPTY_TEXTS);
    run.reset();
  };

  return (
    <ToolScreen
      title={t("tool_html_title")}
      subtitle={SUBTITLE}
      steps={STEPS}
      currentStep={stepOf(isGiven(source), result !== null)}
      onBack={onBack}
    >
      {!result && (
        <>
          <div className="grid grid-cols-2 gap-1 rounded-xl border border-border bg-bg-card p-1">
            {MODES.map(({ mode: choice, icon, label }) => (
              <ModeButton key={choice} icon={icon} label={label} active={mode === choice} onClick={() => setMode(choice)} />
            ))}
          </div>
          <OptionCard>
            {mode === "url" ? (
              <OptionField label="Enter URL:">
                <input
                  type="url"
                  aria-label="URL"
                  placeholder="https://example.com"
                  value={texts.url}
                  onChange={(event) => {
                    const url = event.target.value;
                    setTexts((typed) => ({ ...typed, url }));
                  }}
                  className={textInputClass}
                />
              </OptionField>
            ) : (
              <OptionField label="Paste HTML code:">
                <textarea
                  aria-label="HTML code"
                  rows={8}
                  spellCheck={false}
                  placeholder={HTML_PLACEHOLDER}
                  value={texts.html}
                  onChange={(event) => {
                    const html = event.target.value;
                    setTexts((typed) => ({ ...typed, html }));
                  }}
                  className={`${textInputClass} resize-none font-mono text-xs`}
                />
              </OptionField>
            )}
          </OptionCard>
          <RunButton
            icon={FileText}
            label={t("html_button")}
            busyLabel={t("html_converting")}
            busy={run.busy}
            disabled={!isGiven(source)}
            onClick={convert}
          />
          <p className="text-center text-xs text-text-muted">{BROWSER_HINT}</p>
        </>
      )}
      <ErrorBox text={run.error} />
      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={startNew} onBack={onBack} />
      )}
    </ToolScreen>
  );
}
