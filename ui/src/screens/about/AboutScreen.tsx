import { ExternalLink, Globe, Heart, Shield, Zap, type LucideIcon } from "lucide-react";
import { APP_VERSION, HOME_PAGE_NAME, HOME_PAGE_URL, PRODUCT_NAME } from "../../config/settings";
import { useLocale } from "../../i18n/LocaleProvider";
import { openExternalUrl } from "../../services/opener";

const FEATURES: { icon: LucideIcon; label: string }[] = [
  { icon: Shield, label: "100% Offline & Private" },
  { icon: Zap, label: "Fast & Lightweight" },
  { icon: Globe, label: "Multi-language Support" },
];

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export function AboutScreen() {
  const { t } = useLocale();
  return (
    <div className="flex h-full items-center justify-center overflow-y-auto px-8 py-8">
      <div className="w-full max-w-md animate-fadeInUp">
        <div className="mb-8 flex flex-col items-center text-center">
          <div className="mb-4 flex h-16 w-16 items-center justify-center rounded-2xl bg-accent text-2xl font-bold text-white shadow-lg shadow-accent/25">
            {PRODUCT_NAME.slice(0, 2)}
          </div>
          <h1 className="text-2xl font-bold tracking-tight text-text-primary">{PRODUCT_NAME}</h1>
          <p className="mt-1 text-sm text-text-secondary">
            {t("about_version")} {APP_VERSION}
          </p>
        </div>

        <div className="mb-4 rounded-xl border border-border bg-bg-card p-6">
          <p className="mb-4 text-center text-sm leading-relaxed text-text-secondary">{t("about_description")}</p>
          <div className="grid grid-cols-3 gap-3">
            {FEATURES.map(({ icon: Icon, label }) => (
              <div key={label} className="flex flex-col items-center gap-1.5 rounded-lg bg-bg-tertiary/50 p-3 text-center">
                <Icon size={18} className="text-accent" />
                <span className="text-[11px] leading-tight text-text-muted">{label}</span>
              </div>
            ))}
          </div>
        </div>

        <div className="rounded-xl border border-border bg-bg-card">
          <button
            type="button"
            onClick={() => openExternalUrl(HOME_PAGE_URL).catch(() => {})}
            className="flex w-full items-center justify-between rounded-xl px-5 py-3.5 text-sm text-text-primary transition-colors hover:bg-bg-card-hover"
          >
            <span className="font-medium">{HOME_PAGE_NAME}</span>
            <span className="flex items-center gap-2 text-text-muted">
              <span className="text-xs">{hostOf(HOME_PAGE_URL)}</span>
              <ExternalLink size={14} />
            </span>
          </button>
        </div>

        <footer className="mt-8 flex flex-col items-center gap-1 text-[11px] text-text-muted">
          <p className="flex items-center gap-1">
            Made with <Heart size={10} className="text-red-400" /> by {HOME_PAGE_NAME}
          </p>
          <p>
            © {new Date().getFullYear()} {HOME_PAGE_NAME}
          </p>
        </footer>
      </div>
    </div>
  );
}
