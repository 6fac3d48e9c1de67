import { FileText, GripVertical, Upload, X } from "lucide-react";
import { useState } from "react";
import { RowButton } from "../../components/RowButton";
import { FinishedBox } from "../../components/ResultActions";
import { ErrorBox, FileZone, RunButton, ToolScreen } from "../../components/ToolScreen";
import { errorText } from "../../components/errorText";
import { MERGED_NAME } from "../../components/fileNames";
import { useToolRun } from "../../components/useToolRun";
import { useLocale } from "../../i18n/LocaleProvider";
import { PDF_FILTER, pickFiles, pickPdfOutput } from "../../services/dialogs";
import { getPdfService, type OutputPagesResult } from "../../services/pdfService";
import { listHeading, MIN_FILES_TO_MERGE, movedEntry, newEntry, TOO_FEW_FILES, type MergeFileEntry } from "./mergeList";

const ADD_HINT = "Select multiple files to merge";

export function MergeScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [files, setFiles] = useState<MergeFileEntry[]>([]);
  const run = useToolRun<OutputPagesResult>();
  const { result } = run;
  const enough = files.length >= MIN_FILES_TO_MERGE;

  const addFiles = async () => {
    let paths: string[] | null;
    try {
      paths = await pickFiles(PDF_FILTER);
    } catch (rejection) {
      run.setError(errorText(rejection));
      return;
    }
    if (!paths) return;
    setFiles((list) => [...list, ...paths.map(newEntry)]);
    run.reset();
  };

  const clearAll = () => {
    setFiles([]);
    run.reset();
  };

  const merge = () => {
    if (!enough) {
      run.setError(TOO_FEW_FILES);
      return;
    }
    const paths = files.map((entry) => entry.path);
    run.setResult(null);
    void run.start({
      chooseOutput: () => pickPdfOutput(MERGED_NAME),
      execute: (outputPath) => getPdfService().mergePdfs(paths, outputPath),
      history: (answer) => ({
        tool: "merge",
        toolLabel: t("tool_merge_title"),
        inputFiles: paths,
        outputPath: answer.output_path,
      }),
    });
  };

  return (
    <ToolScreen
      title={t("tool_merge_title")}
      subtitle={t("merge_subtitle")}
      chosen={files.length > 0 ? `${files.length} ${t("common_files")} ${t("common_selected")}` : null}
      steps={[t("common_selectFile"), t("organize_reorder"), t("common_done")]}
      currentStep={result ? 2 : enough ? 1 : 0}
      onBack={onBack}
    >
      {!result && (
        <FileZone
          icon={Upload}
          label={files.length > 0 ? t("merge_addMore") : t("common_selectFiles")}
          hint={ADD_HINT}
          onClick={addFiles}
        />
      )}

      {files.length > 0 && !result && (
        <div className="rounded-xl border border-border bg-bg-card">
          <div className="flex items-center justify-between border-b border-border px-4 py-2.5">
            <span className="text-xs font-medium text-text-secondary">{listHeading(files.length)}</span>
            <button type="button" onClick={clearAll} className="text-xs text-text-muted transition-colors hover:text-danger">
              Clear all
            </button>
          </div>
          <ul>
            {files.map((entry, index) => (
              <li
                key={entry.id}
                className="group flex items-center gap-3 border-b border-border px-4 py-2.5 last:border-b-0 hover:bg-bg-elevated"
              >
                <GripVertical size={14} className="shrink-0 text-text-muted" aria-hidden />
                <FileText size={16} className="shrink-0 text-accent" aria-hidden />
                <span className="min-w-0 flex-1 truncate text-sm text-text-primary" title={entry.path}>
                  {entry.name}
                </span>
                <div className="flex shrink-0 items-center gap-1 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
                  <RowButton label="Move up" disabled={index === 0} onClick={() => setFiles((list) => movedEntry(list, index, -1))}>
                    ▲
                  </RowButton>
                  <RowButton
                    label="Move down"
                    disabled={index === files.length - 1}
                    onClick={() => setFiles((list) => movedEntry(list, index, 1))}
                  >
                    ▼
                  </RowButton>
                  <RowButton label="Remove" onClick={() => setFiles((list) => list.filter((other) => other.id !== entry.id))}>
                    <X size={13} />
                  </RowButton>
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}

      {enough && !result && (
        <RunButton label={`Merge ${files.length} files`} busyLabel={t("merge_merging")} busy={run.busy} onClick={merge} />
      )}

      <ErrorBox text={run.error} />

      {result && (
        <FinishedBox message={result.message} outputPath={result.output_path} onReset={clearAll} onBack={onBack}>
          <p className="mt-2 truncate text-xs text-text-muted" title={result.output_path}>
            {result.output_path}
          </p>
        </FinishedBox>
      )}
    </ToolScreen>
  );
}
