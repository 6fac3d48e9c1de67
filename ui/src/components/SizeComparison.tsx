import { formatFileSize } from "./fileSize";

function SizeTile({ label, bytes, highlight }: { label: string; bytes: number; highlight?: boolean }) {
  return (
    <div className="min-w-0 flex-1 rounded-lg bg-bg-tertiary/60 px-4 py-3 text-center">
      <p className="text-[10px] font-medium tracking-wider text-text-muted uppercase">{label}</p>
      <p className={`mt-1 text-lg font-semibold tabular-nums ${highlight ? "text-success" : "text-text-primary"}`}>
        {formatFileSize(bytes)}
      </p>
    </div>
  );
}

/** Two size tiles, before and after, joined by an arrow; the second in the success colour. */
export function SizeComparison({
  beforeLabel,
  before,
  afterLabel,
  after,
}: {
  beforeLabel: string;
  before: number;
  afterLabel: string;
  after: number;
}) {
  return (
    <div className="mt-4 flex items-center gap-3">
      <SizeTile label={beforeLabel} bytes={before} />
      <span className="text-text-muted" aria-hidden>
        →
      </span>
      <SizeTile label={afterLabel} bytes={after} highlight />
    </div>
  );
}
