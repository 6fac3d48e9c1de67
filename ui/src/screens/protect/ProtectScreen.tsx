import { Lock } from "lucide-react";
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
import { DEFAULT_PERMISSIONS, lacksPassword, MISSING_PASSWORD } from "./protectRules";

const STEPS = ["Select File", "Set Password", "Done"];
const SUBTITLE = "Add password protection to your PDF";

function Permission({ label, checked, onChange }: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-sm text-text-secondary">
      <input
        type="checkbox"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
        className="h-4 w-4 accent-accent"
      />
      {label}
    </label>
  );
}

// The passwords live only in this screen's state and in the command's
// arguments: they go into no history record, storage or log.
export function ProtectScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [userPassword, setUserPassword] = useState("");
  const [ownerPassword, setOwnerPassword] = useState("");
  // "Start New" (no file) forgets the passwords; a new file keeps them.
  const tool = usePdfTool<OutputResult>((path) => {
    if (path !== null) return;
    setUserPassword("");
    setOwnerPassword("");
  });
  const { run, choice } = tool;
  const [allowPrinting, setAllowPrinting] = useState<boolean>(DEFAULT_PERMISSIONS.allowPrinting);
  const [allowCopying, setAllowCopying] = useState<boolean>(DEFAULT_PERMISSIONS.allowCopying);

  const protect = () => {
    const { file: filePath, name } = choice;
    if (filePath === null || name === null || run.busy) return;
    if (lacksPassword(userPassword, ownerPassword)) {
      run.setError(MISSING_PASSWORD);
      return;
    }
    void run.start({
      chooseOutput: () => pickPdfOutput(suggestedName(name, OUTPUT_SUFFIX.protect)),
      execute: (outputPath) =>
        getPdfService().protectPdf(filePath, userPassword, ownerPassword, allowPrinting, allowCopying, outputPath),
      history: outputRecord("protect", t("tool_protect_title"), [filePath]),
    });
  };

  return (
    <PdfToolFrame
      title={t("tool_protect_title")}
      subtitle={SUBTITLE}
      steps={STEPS}
      tool={tool}
      preview
      onBack={onBack}
    >
      <OptionCard>
        <OptionField label="User Password (required to open):">
          <PasswordInput
            label="User Password"
            placeholder="Enter password"
            value={userPassword}
            onChange={setUserPassword}
          />
        </OptionField>
        <OptionField label="Owner Password (optional, for editing):">
          <PasswordInput
            label="Owner Password"
            placeholder="Enter owner password"
            value={ownerPassword}
            onChange={setOwnerPassword}
          />
        </OptionField>
        <div className="flex flex-wrap gap-x-6 gap-y-2">
          <Permission label="Allow printing" checked={allowPrinting} onChange={setAllowPrinting} />
          <Permission label="Allow copying" checked={allowCopying} onChange={setAllowCopying} />
        </div>
      </OptionCard>
      <RunButton icon={Lock} label="Protect PDF" busyLabel="Encrypting..." busy={run.busy} onClick={protect} />
    </PdfToolFrame>
  );
}
