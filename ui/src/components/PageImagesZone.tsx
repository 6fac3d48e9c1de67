import { LoaderCircle, Upload } from "lucide-react";
import { FileZone } from "./ToolScreen";

const LOADING_PAGES = "Loading pages...";

/** The file zone of a screen that works on page images: a spinner while they load, and still clickable. */
export function PageImagesZone({ loading, label, onClick }: { loading: boolean; label: string; onClick: () => void }) {
  return <FileZone icon={loading ? LoaderCircle : Upload} spinning={loading} label={loading ? LOADING_PAGES : label} onClick={onClick} />;
}
