import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { readStored, writeStored } from "../services/storage";
import { lookupText, localeLoaders, localeTables } from "./localeTables";
import { createLocaleSwitcher } from "./localeSwitcher";
import { detectStartLocale, LOCALE_KEY } from "./startLocale";

export interface LocaleContextValue {
  locale: string;
  setLocale: (code: string) => Promise<void>;
  t: (key: string) => string;
}

const outsideProvider: LocaleContextValue = {
  locale: "en",
  setLocale: async () => {},
  t: (key) => key,
};

const LocaleContext = createContext<LocaleContextValue>(outsideProvider);

export function useLocale(): LocaleContextValue {
  return useContext(LocaleContext);
}

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setCurrent] = useState(() => detectStartLocale(readStored(LOCALE_KEY), navigator.language));
  // Bumped when a switch completes, so that a table that arrived re-renders
  // the texts even when the code stays the same.
  const [arrivals, setArrivals] = useState(0);

  const switchTo = useRef(
    createLocaleSwitcher({
      tables: localeTables,
      loaders: localeLoaders,
      store: (code) => writeStored(LOCALE_KEY, code),
      apply: (code) => {
        setCurrent(code);
        setArrivals((count) => count + 1);
      },
    }),
  ).current;

  // A start language other than English is loaded (and stored) once.
  useEffect(() => {
    if (locale !== "en") void switchTo(locale);
  }, []);

  const setLocale = useCallback((code: string) => switchTo(code), [switchTo]);

  const value = useMemo<LocaleContextValue>(() => {
    const table = localeTables.get(locale);
    return { locale, setLocale, t: (key: string) => lookupText(table, key) };
  }, [locale, setLocale, arrivals]);

  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}
