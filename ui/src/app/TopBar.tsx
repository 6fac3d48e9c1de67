import { Languages, Moon, Sun } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type FocusEvent, type KeyboardEvent } from "react";
import { cardIndexAfterKey } from "../components/pageGridRules";
import { supportedLanguages } from "../i18n/languages";
import { useLocale } from "../i18n/LocaleProvider";
import type { Theme } from "./theme";

// The bar is the window's drag area; its controls stay clickable.
const dragRegion = { WebkitAppRegion: "drag" } as CSSProperties;
const noDragRegion = { WebkitAppRegion: "no-drag" } as CSSProperties;

function ThemeButton({ theme, onToggle }: { theme: Theme; onToggle: () => void }) {
  const title = theme === "dark" ? "Light mode" : "Dark mode";
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onToggle}
      style={noDragRegion}
      className="rounded-lg p-1.5 text-text-muted transition-colors hover:bg-bg-tertiary hover:text-text-secondary"
    >
      {theme === "dark" ? <Sun size={15} strokeWidth={1.7} /> : <Moon size={15} strokeWidth={1.7} />}
    </button>
  );
}

/**
 * The language button and its list. The list is one stop for the keys: it
 * opens on the chosen language, the arrows, Home and End move through it,
 * Enter chooses, and Escape (or choosing) closes it with the focus back on
 * the button. Tab out of it closes it too.
 */
function LanguagePicker({ open, setOpen }: { open: boolean; setOpen: (open: boolean) => void }) {
  const { locale, setLocale, t } = useLocale();
  const picker = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const currentIndex = Math.max(
    0,
    supportedLanguages.findIndex((language) => language.code === locale),
  );
  const current = supportedLanguages[currentIndex];
  // The option in the Tab order: the one the arrows went to, at first the chosen language.
  const [active, setActive] = useState(currentIndex);

  // A press anywhere outside the picker closes its list.
  useEffect(() => {
    const closeOutside = (event: MouseEvent) => {
      if (picker.current && !picker.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [setOpen]);

  const closeToButton = () => {
    setOpen(false);
    trigger.current?.focus();
  };

  // Escape closes the open list, as it does any other pop-up.
  useEffect(() => {
    if (!open) return;
    const closeOnEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      // From inside the list the focus would fall to the page's start.
      if (picker.current?.contains(document.activeElement)) trigger.current?.focus();
    };
    document.addEventListener("keydown", closeOnEscape);
    return () => document.removeEventListener("keydown", closeOnEscape);
  }, [open, setOpen]);

  // The list opens on the chosen language.
  useLayoutEffect(() => {
    if (!open) return;
    setActive(currentIndex);
    list.current?.querySelector<HTMLElement>(`[data-language-index="${currentIndex}"]`)?.focus();
    // Only on opening: a language chosen with the list open closes it anyway.
  }, [open]);

  const moveInList = (event: KeyboardEvent<HTMLUListElement>) => {
    const at = Number((document.activeElement as HTMLElement | null)?.dataset.languageIndex ?? currentIndex);
    const target = cardIndexAfterKey(event.key, at, supportedLanguages.length, 1);
    if (target === null || event.key === "ArrowLeft" || event.key === "ArrowRight") return;
    event.preventDefault(); // the arrows would scroll the list
    list.current?.querySelector<HTMLElement>(`[data-language-index="${target}"]`)?.focus();
  };

  // Tab out of the open list closes it.
  const closeWhenLeft = (event: FocusEvent<HTMLDivElement>) => {
    if (open && !picker.current?.contains(event.relatedTarget as Node | null)) setOpen(false);
  };

  return (
    <div ref={picker} className="relative" style={noDragRegion} onBlur={closeWhenLeft}>
      <button
        ref={trigger}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        title={t("sidebar_language")}
        onClick={() => setOpen(!open)}
        className={`flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs font-medium transition-colors ${
          open ? "bg-accent/15 text-accent" : "text-text-muted hover:bg-bg-tertiary hover:text-text-secondary"
        }`}
      >
        <Languages size={14} strokeWidth={1.7} />
        <span>{current?.flag ?? ""}</span>
        <span className="hidden sm:inline">{current?.nativeName ?? ""}</span>
      </button>
      {open && (
        <div className="absolute top-full right-0 z-50 mt-1 max-h-80 w-56 animate-fadeInUp overflow-y-auto rounded-xl border border-border bg-bg-card py-1 shadow-2xl">
          <p className="px-3 pt-1.5 pb-1 text-[10px] font-semibold tracking-wider text-text-muted uppercase">
            {t("sidebar_language")}
          </p>
          <ul ref={list} role="listbox" aria-label={t("sidebar_language")} onKeyDown={moveInList}>
            {supportedLanguages.map((language, index) => {
              const selected = language.code === locale;
              return (
                <li key={language.code} role="option" aria-selected={selected}>
                  <button
                    type="button"
                    lang={language.code}
                    data-language-index={index}
                    tabIndex={index === active ? 0 : -1}
                    onFocus={() => setActive(index)}
                    onClick={() => {
                      void setLocale(language.code);
                      closeToButton();
                    }}
                    className={`flex w-full items-center gap-2.5 px-3 py-1.5 text-left text-sm transition-colors outline-none focus-visible:bg-bg-tertiary focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-inset ${
                      selected ? "bg-accent/10 text-accent" : "text-text-primary hover:bg-bg-tertiary"
                    }`}
                  >
                    <span className="text-base">{language.flag}</span>
                    <span className="min-w-0 flex-1 truncate">{language.nativeName}</span>
                    {selected && <span className="text-accent">✓</span>}
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </div>
  );
}

export interface TopBarProps {
  theme: Theme;
  onToggleTheme: () => void;
  languagesOpen: boolean;
  setLanguagesOpen: (open: boolean) => void;
}

export function TopBar({ theme, onToggleTheme, languagesOpen, setLanguagesOpen }: TopBarProps) {
  return (
    // The blur makes the bar a stacking context of its own: without a place
    // above the content, the animated screens below (their transforms make
    // stacking contexts too) would paint over the open language list and
    // take its presses.
    <div
      style={dragRegion}
      className="relative z-40 flex shrink-0 items-center justify-end gap-1 border-b border-border/50 bg-bg-primary/80 px-4 py-2 backdrop-blur-sm"
    >
      <ThemeButton theme={theme} onToggle={onToggleTheme} />
      <LanguagePicker open={languagesOpen} setOpen={setLanguagesOpen} />
    </div>
  );
}
