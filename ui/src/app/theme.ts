export type Theme = "light" | "dark";

export const THEME_KEY = "zarvo_theme";

/** The stored theme when it is exactly "light" or "dark", else the system's scheme. */
export function detectStartTheme(stored: string | null, systemPrefersDark: boolean): Theme {
  if (stored === "light" || stored === "dark") return stored;
  return systemPrefersDark ? "dark" : "light";
}

export function toggleTheme(theme: string): Theme {
  return theme === "dark" ? "light" : "dark";
}
