import en, { type TextKey } from "./tables/en";

// Which keys each language's table holds. English has every key; Vietnamese
// every key but the page editor's; the other languages the shell, dashboard,
// history, about and the first thirteen tools' screens, and every language
// the keyboard's hints and names (`keys_`), which serve every screen.
const ALL_KEYS = Object.keys(en) as TextKey[];

const EDITOR_KEYS: readonly TextKey[] = ALL_KEYS.filter(
  (key) => key.startsWith("edit_") || key === "tool_edit_title" || key === "tool_edit_desc",
);

const LATER_TOOLS = ["repair", "crop", "pdfa", "sign", "redact", "compare", "edit"];

const OUTSIDE_COMMON_SET = new Set<TextKey>(
  ALL_KEYS.filter((key) => {
    const [area, name] = key.split("_");
    if (area === "auth" || area === "account") return true;
    if (LATER_TOOLS.includes(area)) return true;
    return area === "tool" && LATER_TOOLS.includes(name);
  }),
);

export function coveredKeys(code: string): TextKey[] {
  if (code === "en") return ALL_KEYS;
  if (code === "vi") return ALL_KEYS.filter((key) => !EDITOR_KEYS.includes(key));
  return ALL_KEYS.filter((key) => !OUTSIDE_COMMON_SET.has(key));
}
