import { Check, Clock, FolderOpen, Trash2 } from "lucide-react";
import { useState } from "react";
import { lastPart } from "../../components/fileNames";
import { ScreenHeader } from "../../components/ToolScreen";
import { useLocale } from "../../i18n/LocaleProvider";
import { revealInFileManager } from "../../services/fileService";
import { clearHistory, formatRelativeTime, readHistory, toolEmoji, type HistoryRecord } from "../../services/historyStore";

function HistoryRow({ record, now }: { record: HistoryRecord; now: number }) {
  return (
    <li className="group flex items-center gap-3 rounded-xl border border-border bg-bg-card px-4 py-3 transition-colors hover:border-border-hover">
      <span className="text-lg" aria-hidden>
        {toolEmoji(record.tool)}
      </span>
      <div className="min-w-0 flex-1">
        <p className="flex items-center gap-2 text-sm font-medium text-text-primary">
          <span className="truncate">{record.toolLabel}</span>
          <Check size={12} className="shrink-0 text-success" />
        </p>
        <p className="mt-0.5 truncate text-[11px] text-text-muted">{record.inputFiles.map(lastPart).join(", ")}</p>
      </div>
      <span className="shrink-0 text-[10px] text-text-muted">{formatRelativeTime(record.timestamp, now)}</span>
      <button
        type="button"
        title="Show in Finder"
        aria-label="Show in Finder"
        onClick={() => revealInFileManager(record.outputPath)}
        className="shrink-0 rounded-lg p-1.5 text-text-muted opacity-0 transition-all group-hover:opacity-100 hover:text-accent focus-visible:opacity-100"
      >
        <FolderOpen size={14} />
      </button>
    </li>
  );
}

export function HistoryScreen({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const [records, setRecords] = useState(readHistory);
  const now = Date.now();

  return (
    <div className="flex h-full flex-col">
      <ScreenHeader
        title={t("history_title")}
        line={`${records.length} ${t("history_subtitle").toLowerCase()}`}
        onBack={onBack}
      >
        {records.length > 0 && (
          <button
            type="button"
            onClick={() => {
              clearHistory();
              setRecords([]);
            }}
            className="flex shrink-0 items-center gap-1 text-xs text-text-muted transition-colors hover:text-danger"
          >
            <Trash2 size={12} /> {t("history_clear")}
          </button>
        )}
      </ScreenHeader>
      <div className="flex-1 animate-fadeInUp overflow-y-auto p-6">
        {records.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center text-center">
            <Clock size={40} strokeWidth={1.2} className="text-text-muted" />
            <p className="mt-4 text-sm font-medium text-text-secondary">{t("history_empty")}</p>
            <p className="mt-1 text-xs text-text-muted">{t("history_subtitle")}</p>
          </div>
        ) : (
          <ul className="mx-auto flex max-w-2xl flex-col gap-2">
            {records.map((record) => (
              <HistoryRow key={record.id} record={record} now={now} />
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
