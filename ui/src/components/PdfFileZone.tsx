import { FileText, Upload } from "lucide-react";
import { useLocale } from "../i18n/LocaleProvider";
import { FileZone } from "./ToolScreen";

export const REPLACE_HINT = "Click to replace";

/** The file zone of the screens that take one PDF: the chosen file's name, or the invitation to choose one. */
export function PdfFileZone({ name, onClick }: { name: string | null; onClick: () => void }) {
  const { t } = useLocale();
  return name ? (
    <FileZone icon={FileText} chosen label={name} hint={REPLACE_HINT} onClick={onClick} />
  ) : (
    <FileZone icon={Upload} label={t("common_selectFile")} onClick={onClick} />
  );
}
