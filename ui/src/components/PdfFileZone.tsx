import { FileText, Upload } from "lucide-react";
import { useLocale } from "../i18n/LocaleProvider";
import { FileZone } from "./ToolScreen";

export const REPLACE_HINT = "Click to replace";

/** The file zone of a one-PDF screen: an invitation to choose, or the chosen file's name. */
export function PdfFileZone({ fileName, onClick }: { fileName: string; onClick: () => void }) {
  const { t } = useLocale();
  return fileName ? (
    <FileZone icon={FileText} chosen label={fileName} hint={REPLACE_HINT} onClick={onClick} />
  ) : (
    <FileZone icon={Upload} label={t("common_selectFile")} onClick={onClick} />
  );
}
