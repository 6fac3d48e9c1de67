import type { TextTable } from "./tables/en";

export interface LocaleSwitcherDeps {
  tables: Map<string, TextTable>;
  loaders: Readonly<Record<string, () => Promise<TextTable>>>;
  store: (code: string) => void;
  apply: (code: string) => void;
}

/**
 * Language switches. A switch to a language whose table has not arrived waits
 * for it; a table that fails to load is ignored (the texts fall back to
 * English) and tried again next time. When the user picks another language
 * while a slower table is still loading, the later choice wins: an earlier
 * switch that finishes after it neither stores nor applies its language.
 */
export function createLocaleSwitcher({ tables, loaders, store, apply }: LocaleSwitcherDeps) {
  let latest = 0;
  return async function switchTo(code: string): Promise<void> {
    const ticket = ++latest;
    const load = loaders[code];
    if (code !== "en" && !tables.has(code) && load) {
      try {
        tables.set(code, await load());
      } catch {
        // shown in English until a later attempt succeeds
      }
    }
    if (ticket !== latest) return;
    store(code);
    apply(code);
  };
}
