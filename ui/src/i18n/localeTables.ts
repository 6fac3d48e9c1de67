import en, { type TextKey, type TextTable } from "./tables/en";

// The loaded tables by language. English is part of the main script; each
// other table is a module of its own, fetched the first time it is needed.

const otherTables = import.meta.glob<{ default: TextTable }>(["./tables/*.ts", "!./tables/en.ts"]);

export type TableLoader = () => Promise<TextTable>;

export const localeLoaders: Readonly<Record<string, TableLoader>> = Object.fromEntries(
  Object.entries(otherTables).map(([path, load]) => [
    path.replace(/^\.\/tables\/(.*)\.ts$/, "$1"),
    async () => (await load()).default,
  ]),
);

export const localeTables = new Map<string, TextTable>([["en", en]]);

/** The text of a key: the language's own, else English, else the key itself. */
export function lookupText(table: TextTable | undefined, key: string): string {
  return table?.[key as TextKey] ?? en[key as TextKey] ?? key;
}
