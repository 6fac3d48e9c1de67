import { Construction } from "lucide-react";
import { ToolScreen } from "../components/ToolScreen";

/** Stands in for a screen that has not been built yet. */
export function NotBuiltYet({ title, subtitle, onBack }: { title: string; subtitle: string; onBack: () => void }) {
  return (
    <ToolScreen title={title} subtitle={subtitle} onBack={onBack}>
      <div className="flex flex-col items-center gap-3 rounded-xl border border-border bg-bg-card p-10 text-center">
        <Construction size={32} strokeWidth={1.5} className="text-text-muted" />
        <p className="text-sm text-text-secondary">This screen is not built yet.</p>
      </div>
    </ToolScreen>
  );
}
