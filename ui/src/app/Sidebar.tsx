import { Clock, House, Info, User as UserIcon, type LucideIcon } from "lucide-react";
import type { TextKey } from "../i18n/tables/en";
import { useLocale } from "../i18n/LocaleProvider";
import { PRODUCT_NAME } from "../config/settings";
import { useAuth } from "../screens/account/AuthProvider";

export const SIDEBAR_ITEMS: readonly { id: string; labelKey: TextKey; icon: LucideIcon }[] = [
  { id: "home", labelKey: "sidebar_home", icon: House },
  { id: "history", labelKey: "sidebar_history", icon: Clock },
  { id: "about", labelKey: "sidebar_about", icon: Info },
];

/** The item lit for a view: history and about for themselves, home for the dashboard and every tool. */
export function activeSidebarItem(view: string): string | null {
  if (view === "history" || view === "about") return view;
  if (view === "account") return null;
  return "home";
}

export function Sidebar({ activeView, onNavigate }: { activeView: string; onNavigate: (view: string) => void }) {
  const { t } = useLocale();
  const { user, isLoggedIn } = useAuth();
  const lit = activeSidebarItem(activeView);
  const accountActive = activeView === "account";

  return (
    <nav className="flex h-full w-[68px] shrink-0 flex-col items-center border-r border-border bg-bg-secondary py-4">
      <div className="mb-8 flex h-9 w-9 items-center justify-center rounded-lg bg-accent text-sm font-bold text-white">
        {PRODUCT_NAME.slice(0, 2)}
      </div>
      <div className="flex w-full flex-1 flex-col gap-1 px-2">
        {SIDEBAR_ITEMS.map(({ id, labelKey, icon: Icon }) => {
          const active = lit === id;
          return (
            <button
              key={id}
              type="button"
              title={t(labelKey)}
              aria-current={active ? "page" : undefined}
              onClick={() => onNavigate(id)}
              className={`flex w-full flex-col items-center gap-1 rounded-lg py-2.5 transition-colors ${
                active ? "bg-accent-muted text-accent" : "text-text-muted hover:bg-bg-tertiary hover:text-text-secondary"
              }`}
            >
              <Icon size={18} strokeWidth={active ? 2.2 : 1.7} />
              <span className="w-full px-0.5 text-center text-[10px] leading-tight font-medium break-words">{t(labelKey)}</span>
            </button>
          );
        })}
      </div>
      <button
        type="button"
        title={isLoggedIn && user ? user.email : t("auth_login")}
        aria-label={isLoggedIn && user ? user.email : t("auth_login")}
        onClick={() => onNavigate("account")}
        className={`mb-2 flex h-10 w-10 items-center justify-center rounded-full text-xs font-bold transition-colors ${
          accountActive
            ? "bg-accent text-white ring-2 ring-accent/30"
            : "bg-bg-tertiary text-text-muted hover:bg-bg-card hover:text-text-primary"
        }`}
      >
        {isLoggedIn && user ? (Array.from(user.email)[0]?.toUpperCase() ?? "?") : <UserIcon size={16} strokeWidth={1.7} />}
      </button>
      <span className="text-[9px] text-text-muted">v0.1</span>
    </nav>
  );
}
