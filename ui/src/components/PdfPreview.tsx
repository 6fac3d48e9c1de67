import { FileText, LoaderCircle, TriangleAlert } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { getFileService } from "../services/fileService";
import { looksLikeWholePdf } from "./pdfBytes";

type Preview =
  | { state: "empty" }
  | { state: "loading" }
  | { state: "shown"; base64: string }
  | { state: "tooLarge" }
  | { state: "unavailable" };

function failureText(rejection: unknown): string {
  if (typeof rejection === "string") return rejection;
  const message = (rejection as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : "";
}

function Notice({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-64 flex-col items-center justify-center gap-2 rounded-xl border border-border bg-bg-card text-sm text-text-muted">
      {children}
    </div>
  );
}

/** The chosen PDF shown inline by the web view's own viewer; only the latest path's read counts. */
export function PdfPreview({
  filePath,
  maxSizeMB = 10,
  className = "",
}: {
  filePath: string | null | undefined;
  maxSizeMB?: number;
  className?: string;
}) {
  const [preview, setPreview] = useState<Preview>({ state: "empty" });

  useEffect(() => {
    if (!filePath) {
      setPreview({ state: "empty" });
      return;
    }
    let cancelled = false;
    setPreview({ state: "loading" });
    getFileService()
      .readFileBase64(filePath, maxSizeMB)
      .then(
        (base64) =>
          !cancelled && setPreview(looksLikeWholePdf(base64) ? { state: "shown", base64 } : { state: "unavailable" }),
        (rejection) =>
          !cancelled &&
          setPreview({ state: failureText(rejection).includes("TOO_LARGE") ? "tooLarge" : "unavailable" }),
      );
    return () => {
      cancelled = true;
    };
  }, [filePath, maxSizeMB]);

  switch (preview.state) {
    case "empty":
      return null;
    case "loading":
      return (
        <Notice>
          <LoaderCircle size={20} className="animate-spin" />
          Loading preview...
        </Notice>
      );
    case "tooLarge":
      return (
        <Notice>
          <TriangleAlert size={20} className="text-warning" />
          File too large for preview (max {maxSizeMB}MB)
        </Notice>
      );
    case "unavailable":
      return (
        <Notice>
          <FileText size={20} />
          Preview not available
        </Notice>
      );
    case "shown":
      return (
        <div className={`overflow-hidden rounded-xl border border-border ${className}`}>
          {/* Out of the Tab order: once inside, the viewer's own controls would keep the keys. */}
          <iframe
            title="PDF Preview"
            tabIndex={-1}
            className="h-64 w-full border-0"
            src={`data:application/pdf;base64,${preview.base64}`}
          />
        </div>
      );
  }
}
