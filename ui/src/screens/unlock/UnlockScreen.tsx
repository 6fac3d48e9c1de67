import { LockOpen } from "lucide-react";
import { useState } from "react";
import { OptionCard, OptionField, PasswordInput } from "../../components/OptionControls";
import { PdfFileZone } from "../../components/PdfFileZone";
import { ResultActions } from "../../components/ResultActions";
import { ErrorBox, RunButton, stepOf, SuccessBox, ToolScreen } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { useChosenPdf } from "../../components/useChosenPdf";
import { useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputResult } from "../../services/pdfService";

const STEPS = ["Select File", "Enter Password", "Done"];
const SUBTITLE = "Remove password protection from a PDF";

// The password lives only in this screen's state and in the command's
// arguments: it goes into no history record, storage or log.
export function UnlockScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const run = useToolRun<OutputResult>();
  const file = useChosenPdf(run.reset, run.setError);
  const [password, setPassword] = useState("");
  const { result } = run;

  const unlock = () => {
    const filePath = file.path;
    if (filePath === null || password === "") return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(file.name, OUTPUT_SUFFIX.unlock)),
      execute: (outputPath) => getPdfService().unlockPdf(filePath, password, outputPath),
      history: (reply) => ({
        tool: "unlock",
        toolLabel: t("tool_unlock_title"),
        inputFiles: [filePath],
        outputPath: reply.output_path,
      }),
    });
  };

  const startNew = () => {
    file.clear();
    setPassword("");
    run.reset();
  };

  return (
    <ToolScreen
      title={t("tool_unlock_title")}
      subtitle={SUBTITLE}
      chosen={file.name}
      steps={STEPS}
      currentStep={stepOf(file.path !== null, result !== null)}
      onBack={onBack}
    >
      {!result && <PdfFileZone fileName={file.name} onClick={file.choose} />}
      {file.path !== null && !result && (
        <>
          <OptionCard>
            <OptionField label="PDF Password:">
              <PasswordInput
                label="PDF Password"
                placeholder="Enter password to unlock"
                value={password}
                onChange={setPassword}
              />
            </OptionField>
          </OptionCard>
          <RunButton
            icon={LockOpen}
            label={t("unlock_button")}
            busyLabel={t("unlock_unlocking")}
            busy={run.busy}
            disabled={password === ""}
            onClick={unlock}
          />
        </>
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
