import { FileText, LoaderCircle, TriangleAlert } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { getFileService } from "../services/fileService";
import { base64Blob, looksLikeWholePdf } from "./pdfBytes";

type Preview =
  | { state: "empty" }
  | { state: "loading" }
  | { state: "shown"; url: string }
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
    // The viewer reads the file from an object URL rather than a data: URL
    // of its base64 text: the page then keeps no copy of the text (several
    // megabytes, held by the frame's address for as long as it is shown),
    // and the bytes go away with the URL when the preview closes.
    let url: string | null = null;
    setPreview({ state: "loading" });
    getFileService()
      .readPdfPreview(filePath, maxSizeMB)
      .then(
        (base64) => {
          if (cancelled) return;
          if (!looksLikeWholePdf(base64)) return setPreview({ state: "unavailable" });
          url = URL.createObjectURL(base64Blob(base64, "application/pdf"));
          setPreview({ state: "shown", url });
        },
        (rejection) =>
          !cancelled &&
          setPreview({ state: failureText(rejection).includes("TOO_LARGE") ? "tooLarge" : "unavailable" }),
      );
    return () => {
      cancelled = true;
      if (url) URL.revokeObjectURL(url);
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
            src={preview.url}
          />
        </div>
      );
  }
}
