import { Check, LogOut } from "lucide-react";
import { useEffect } from "react";
import { ScreenHeader } from "../../components/ToolScreen";
import { useLocale } from "../../i18n/LocaleProvider";
import { useAuth } from "./AuthProvider";

export function AccountPage({ onBack }: { onBack: () => void }) {
  const { t } = useLocale();
  const { user, logout, refreshProfile } = useAuth();

  // Once per opening: the latest record (or the news that the session ended).
  useEffect(() => {
    refreshProfile().catch(() => {});
  }, [refreshProfile]);

  if (!user) return null;
  const initial = Array.from(user.email)[0]?.toUpperCase() ?? "?";

  return (
    <div className="flex h-full flex-col">
      <ScreenHeader title={t("account_title")} line={user.email} onBack={onBack}>
        <button
          type="button"
          onClick={() => logout().catch(() => {})}
          className="flex shrink-0 items-center gap-1 rounded-lg px-3 py-1.5 text-xs font-medium text-danger transition-colors hover:bg-danger-muted"
        >
          <LogOut size={13} /> {t("auth_logout")}
        </button>
      </ScreenHeader>
      <div className="flex-1 animate-fadeInUp overflow-y-auto p-6">
        <div className="mx-auto max-w-2xl">
          <div className="flex items-center gap-4 rounded-xl border border-border bg-bg-card p-5">
            <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-full bg-accent/20 text-lg font-bold text-accent">
              {initial}
            </div>
            <div className="min-w-0">
              <p className="truncate text-sm font-semibold text-text-primary">{user.email}</p>
              {user.emailVerified && (
                <p className="mt-1 flex items-center gap-1 text-[10px] text-green-400">
                  <Check size={10} /> Verified
                </p>
              )}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
