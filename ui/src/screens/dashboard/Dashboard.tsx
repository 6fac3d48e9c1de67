import { ArrowRight } from "lucide-react";
import { useLocale } from "../../i18n/LocaleProvider";
import { TOOL_GROUPS, type ToolCard } from "./toolGroups";

// Cards enter one after another, 40 ms apart over all groups.
const CARD_DELAY_MS = 40;

function ToolTile({ card, index, onOpen }: { card: ToolCard; index: number; onOpen: () => void }) {
  const { t } = useLocale();
  const Icon = card.icon;
  return (
    <button
      type="button"
      onClick={onOpen}
      style={{ animationDelay: `${index * CARD_DELAY_MS}ms` }}
      className={`group flex animate-fadeInUp items-start gap-4 rounded-xl border border-border bg-bg-card p-5 text-left transition-all duration-200 hover:bg-bg-card-hover hover:shadow-lg hover:shadow-black/20 active:scale-[0.98] ${card.border}`}
    >
      <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${card.bg}`}>
        <Icon size={20} strokeWidth={1.8} className={card.color} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="flex items-center gap-2">
          <span className="text-sm font-semibold text-text-primary">{t(card.titleKey)}</span>
          <ArrowRight
            size={14}
            className="shrink-0 -translate-x-1 text-text-muted opacity-0 transition-all duration-200 group-hover:translate-x-0 group-hover:opacity-100"
          />
        </span>
        <span className="mt-0.5 block text-xs leading-relaxed text-text-muted">{t(card.descKey)}</span>
      </span>
    </button>
  );
}

export function Dashboard({ onNavigate }: { onNavigate: (view: string) => void }) {
  const { t } = useLocale();
  let running = 0;
  return (
    <div className="h-full overflow-y-auto px-8 py-10">
      <div className="mx-auto max-w-3xl">
        <div className="mb-10 animate-fadeInUp text-center">
          <h1 className="mb-2 text-3xl font-bold tracking-tight text-text-primary">{t("dash_title")}</h1>
          <p className="mx-auto max-w-sm text-sm text-text-secondary">{t("dash_subtitle")}</p>
        </div>
        <div className="flex flex-col gap-8">
          {TOOL_GROUPS.map((group) => (
            <section key={group.labelKey}>
              <h2 className="mb-3 text-xs font-semibold tracking-wider text-text-muted uppercase">
                {group.emoji} {t(group.labelKey)}
              </h2>
              <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
                {group.tools.map((card) => (
                  <ToolTile key={card.id} card={card} index={running++} onOpen={() => onNavigate(card.id)} />
                ))}
              </div>
            </section>
          ))}
        </div>
        <p className="mt-8 animate-fadeInUp text-center text-[11px] text-text-muted" style={{ animationDelay: "300ms" }}>
          {t("dash_footer")}
        </p>
      </div>
    </div>
  );
}
