import { CircleAlert, CircleCheckBig, Eye, EyeOff, LoaderCircle, Lock, Mail, type LucideIcon } from "lucide-react";
import { useState, type FormEvent, type ReactNode } from "react";
import { HOME_PAGE_NAME, PRODUCT_NAME } from "../../config/settings";
import { useLocale } from "../../i18n/LocaleProvider";
import { useAuth } from "./AuthProvider";
import { formProblem, refusalText, rejectionText, type LoginMode } from "./loginRules";

const inputClass =
  "w-full rounded-lg border border-border bg-bg-tertiary py-2.5 pr-3 pl-9 text-sm text-text-primary placeholder:text-text-muted/50 focus:border-accent focus:ring-1 focus:ring-accent/30 focus:outline-none";

function Field({ label, icon: Icon, children }: { label: string; icon: LucideIcon; children: ReactNode }) {
  return (
    <label className="block">
      <span className="mb-1.5 block text-xs font-medium text-text-secondary">{label}</span>
      <span className="relative block">
        <Icon size={15} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-text-muted" />
        {children}
      </span>
    </label>
  );
}

export function LoginForm() {
  const { t } = useLocale();
  const { login, register, notice, clearNotice } = useAuth();
  const [mode, setMode] = useState<LoginMode>("login");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const clearMessages = () => {
    setError(null);
    setSuccess(null);
    clearNotice();
  };

  const switchMode = (next: LoginMode) => {
    setMode(next);
    clearMessages();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    clearMessages();
    const problem = formProblem(mode, email, password, confirmation);
    if (problem) {
      setError(t(problem));
      return;
    }
    setBusy(true);
    try {
      const result = await (mode === "login" ? login : register)(email, password);
      if (!result.success) setError(refusalText(result));
      else if (mode === "register") setSuccess(result.message || t("auth_register_success"));
    } catch (rejection) {
      setError(rejectionText(rejection));
    } finally {
      setBusy(false);
    }
  };

  const passwordType = showPassword ? "text" : "password";

  return (
    <div className="flex h-full items-center justify-center overflow-y-auto px-8 py-8">
      <div className="w-full max-w-sm animate-fadeInUp">
        <div className="mb-8 flex flex-col items-center text-center">
          <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-accent text-xl font-bold text-white shadow-lg shadow-accent/25">
            {PRODUCT_NAME.slice(0, 2)}
          </div>
          <h1 className="mt-3 text-xl font-bold text-text-primary">{PRODUCT_NAME}</h1>
          <p className="mt-1 text-xs text-text-muted">by {HOME_PAGE_NAME}</p>
        </div>

        <div className="mb-5 flex gap-1 rounded-xl border border-border bg-bg-card p-1" role="tablist">
          {(["login", "register"] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={mode === tab}
              onClick={() => switchMode(tab)}
              className={`flex-1 rounded-lg py-2 text-xs font-semibold transition-colors ${
                mode === tab ? "bg-accent text-white shadow-sm" : "text-text-muted hover:text-text-primary"
              }`}
            >
              {t(tab === "login" ? "auth_login" : "auth_register")}
            </button>
          ))}
        </div>

        <form onSubmit={submit} className="flex flex-col gap-4 rounded-xl border border-border bg-bg-card p-5">
          <Field label={t("auth_email")} icon={Mail}>
            <input
              type="email"
              autoFocus
              autoComplete="email"
              placeholder="you@example.com"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
              className={inputClass}
            />
          </Field>
          <Field label={t("auth_password")} icon={Lock}>
            <input
              type={passwordType}
              autoComplete={mode === "login" ? "current-password" : "new-password"}
              placeholder="••••••••"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              className={`${inputClass} pr-10`}
            />
            <button
              type="button"
              onClick={() => setShowPassword(!showPassword)}
              aria-label={showPassword ? "Hide password" : "Show password"}
              title={showPassword ? "Hide password" : "Show password"}
              className="absolute top-1/2 right-3 -translate-y-1/2 text-text-muted hover:text-text-secondary"
            >
              {showPassword ? <EyeOff size={15} /> : <Eye size={15} />}
            </button>
          </Field>
          {mode === "register" && (
            <div className="animate-fadeInUp">
              <Field label={t("auth_confirm_password")} icon={Lock}>
                <input
                  type={passwordType}
                  autoComplete="new-password"
                  placeholder="••••••••"
                  value={confirmation}
                  onChange={(event) => setConfirmation(event.target.value)}
                  className={inputClass}
                />
              </Field>
            </div>
          )}
          {(error ?? notice) && (
            <div role="alert" className="flex animate-scaleIn items-start gap-2 rounded-lg border border-danger/20 bg-danger-muted p-3">
              <CircleAlert size={14} className="mt-px shrink-0 text-danger" />
              <p className="min-w-0 text-xs break-words text-danger">{error ?? notice}</p>
            </div>
          )}
          {success && (
            <div role="status" className="flex animate-scaleIn items-start gap-2 rounded-lg border border-green-500/20 bg-green-500/10 p-3">
              <CircleCheckBig size={14} className="mt-px shrink-0 text-green-400" />
              <p className="min-w-0 text-xs break-words text-green-400">{success}</p>
            </div>
          )}
          <button
            type="submit"
            disabled={busy}
            className="flex w-full items-center justify-center gap-1.5 rounded-lg bg-accent py-2.5 text-sm font-semibold text-white transition-all hover:bg-accent-hover active:scale-[0.98] disabled:cursor-not-allowed disabled:bg-accent/50"
          >
            {busy ? (
              <>
                <LoaderCircle size={15} className="animate-spin" /> {t("common_processing")}
              </>
            ) : (
              t(mode === "login" ? "auth_login_button" : "auth_register_button")
            )}
          </button>
        </form>

        <p className="mt-6 text-center text-[10px] text-text-muted">
          © {new Date().getFullYear()} {HOME_PAGE_NAME}
        </p>
      </div>
    </div>
  );
}
