import { LockOpen } from "lucide-react";
import { useState } from "react";
import { OptionCard, OptionField, PasswordInput } from "../../components/OptionControls";
import { PdfToolFrame } from "../../components/PdfToolFrame";
import { RunButton } from "../../components/ToolScreen";
import { OUTPUT_SUFFIX, suggestedName } from "../../components/fileNames";
import { usePdfTool } from "../../components/usePdfTool";
import { outputRecord } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputResult } from "../../services/pdfService";

const STEPS = ["Select File", "Enter Password", "Done"];
const SUBTITLE = "Remove password protection from a PDF";

// The password lives only in this screen's state and in the command's
// arguments: it goes into no history record, storage or log.
export function UnlockScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [password, setPassword] = useState("");
  // "Start New" (no file) forgets the password; a new file keeps it.
  const tool = usePdfTool<OutputResult>((path) => {
    if (path === null) setPassword("");
  });
  const { run, choice } = tool;

  const unlock = () => {
    const { file: filePath, name } = choice;
    if (filePath === null || name === null || password === "") return;
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.unlock)),
      execute: (outputPath) => getPdfService().unlockPdf(filePath, password, outputPath),
      history: outputRecord("unlock", t("tool_unlock_title"), [filePath]),
    });
  };

  return (
    <PdfToolFrame
      title={t("tool_unlock_title")}
      subtitle={SUBTITLE}
      steps={STEPS}
      tool={tool}
      onBack={onBack}
    >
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
    </PdfToolFrame>
  );
}
