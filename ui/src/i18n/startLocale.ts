import { supportedLanguages } from "./languages";

export const LOCALE_KEY = "zarvo_locale";

/**
 * The language at start: a stored code that is one of ours, else the first
 * language (in list order) whose code begins the browser's language tag,
 * else English. The prefix test is plain, so "zh-TW" browsers start in "zh".
 */
export function detectStartLocale(stored: string | null, browserLanguage: string | undefined): string {
  if (stored !== null && supportedLanguages.some((language) => language.code === stored)) return stored;
  const tag = browserLanguage ?? "";
  return supportedLanguages.find((language) => tag.startsWith(language.code))?.code ?? "en";
}
