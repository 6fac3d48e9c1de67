import type { ReactNode } from "react";
import { PdfFileZone } from "./PdfFileZone";
import { stepOf, ToolScreen } from "./ToolScreen";
import { useAfterNextPaint } from "./useAfterNextPaint";
import type { usePageTool } from "./usePdfTool";
import { pagesSubtitle } from "./usePdfChoice";

type PageTool = ReturnType<typeof usePageTool<unknown>>;

/**
 * The frame of the page screens: the wide tool frame whose header counts the
 * pages, the file zone, and the page panel while the cards load or are
 * shown; `children` follow (action button, error, result).
 */
export function PageScreenFrame({
  title,
  subtitle,
  stepLabel,
  tool,
  onBack,
  panel,
  children,
}: {
  title: string;
  subtitle: string;
  /** The middle step ("Split", "Choose Pages", "Organize"). */
  stepLabel: string;
  tool: Pick<PageTool, "choice" | "pageList"> & { run: { result: unknown } };
  onBack: () => void;
  panel: ReactNode;
  children: ReactNode;
}) {
  const { choice, pageList, run } = tool;
  const done = run.result !== null;
  // The count follows a delete a frame later, so that the delete repaints
  // only the cards; another file shows its own count at once.
  const pageCount = useAfterNextPaint(pageList.pages.length, choice.file);
  return (
    <ToolScreen
      title={title}
      subtitle={subtitle}
      chosen={choice.name && pagesSubtitle(choice.name, pageCount)}
      steps={["Select File", stepLabel, "Done"]}
      currentStep={stepOf(choice.file !== null, done)}
      onBack={onBack}
      wide
    >
      {!done && <PdfFileZone name={choice.name} onClick={choice.choose} />}
      {!done && (pageList.loading || pageList.pages.length > 0) && <div className="flex flex-col gap-3">{panel}</div>}
      {children}
    </ToolScreen>
  );
}

/** A hint above the page cards. */
export function HintBox({ children }: { children: ReactNode }) {
  return (
    <p className="flex flex-wrap items-center gap-1 rounded-xl border border-border bg-bg-card px-4 py-3 text-xs text-text-secondary">
      {children}
    </p>
  );
}
