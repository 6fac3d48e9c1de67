import { describe, expect, it } from "vitest";
import { coveredKeys } from "./coverage";
import { supportedLanguages } from "./languages";
import { localeLoaders, lookupText } from "./localeTables";
import { createLocaleSwitcher } from "./localeSwitcher";
import { detectStartLocale } from "./startLocale";
import en, { type TextTable } from "./tables/en";

describe("start language", () => {
  it.each([
    // stored, browser language, start language
    ["zh-TW", "en-US", "zh-TW"],
    [null, "zh-TW", "zh"],
    [null, "en-US", "en"],
    [null, "pt-PT", "pt"],
    [null, "de-DE", "de"],
    [null, "nb-NO", "en"],
    [null, undefined, "en"],
    ["Dutch", "nl-NL", "nl"],
    ["xx", "fr-CA", "fr"],
    ["vi", "de-DE", "vi"],
  ])("stored %s, browser %s -> %s", (stored, browser, expected) => {
    expect(detectStartLocale(stored, browser)).toBe(expected);
  });
});

describe("tables", () => {
  it("have one loader per language but English", () => {
    expect(Object.keys(localeLoaders).sort()).toEqual(
      supportedLanguages.map((language) => language.code).filter((code) => code !== "en").sort(),
    );
  });

  it.each(supportedLanguages.map((language) => language.code))("%s holds exactly its keys", async (code) => {
    const table: TextTable = code === "en" ? en : await localeLoaders[code]();
    expect(Object.keys(table).sort()).toEqual([...coveredKeys(code)].sort());
    for (const [key, text] of Object.entries(table)) {
      expect(text, key).toBe(text.trim());
      expect(text, key).not.toBe("");
      expect(text, key).not.toMatch(/[<>{}]/);
    }
    expect(table.dash_title).toBe("Zarvo");
  });

  it("cover what each language promises", () => {
    expect(coveredKeys("en")).toHaveLength(131);
    expect(coveredKeys("vi")).toHaveLength(122);
    expect(coveredKeys("ja")).toHaveLength(81);
    expect(coveredKeys("vi")).not.toContain("tool_edit_title");
    expect(coveredKeys("de")).not.toContain("tool_crop_title");
    expect(coveredKeys("de")).toContain("tool_unlock_title");
  });

  it("fall back to English, then to the key", () => {
    const german: TextTable = { sidebar_home: "Start" };
    expect(lookupText(german, "sidebar_home")).toBe("Start");
    expect(lookupText(german, "tool_crop_title")).toBe("Crop PDF");
    expect(lookupText(undefined, "history_title")).toBe("History");
    expect(lookupText(german, "no_such_key")).toBe("no_such_key");
  });
});

describe("language switch", () => {
  function setUp(loadFor: Record<string, () => Promise<TextTable>>) {
    const tables = new Map<string, TextTable>([["en", en]]);
    const stored: string[] = [];
    const applied: string[] = [];
    const switchTo = createLocaleSwitcher({
      tables,
      loaders: loadFor,
      store: (code) => stored.push(code),
      apply: (code) => applied.push(code),
    });
    return { tables, stored, applied, switchTo };
  }

  function deferred() {
    let resolve!: (table: TextTable) => void;
    const promise = new Promise<TextTable>((done) => (resolve = done));
    return { promise, resolve };
  }

  it("a later choice wins over a slower earlier load", async () => {
    const slowJapanese = deferred();
    const { stored, applied, switchTo } = setUp({
      ja: () => slowJapanese.promise,
      de: async () => ({ sidebar_home: "Start" }),
    });
    const first = switchTo("ja");
    await switchTo("de");
    slowJapanese.resolve({ sidebar_home: "ホーム" });
    await first;
    expect(applied).toEqual(["de"]);
    expect(stored).toEqual(["de"]);
  });

  it("a failed load still switches and stores, and is tried again", async () => {
    let attempts = 0;
    const { tables, stored, applied, switchTo } = setUp({
      fr: async () => {
        attempts += 1;
        if (attempts === 1) throw new Error("offline");
        return { sidebar_home: "Accueil" };
      },
    });
    await switchTo("fr");
    expect([applied, stored, tables.has("fr")]).toEqual([["fr"], ["fr"], false]);
    await switchTo("fr");
    expect(tables.get("fr")?.sidebar_home).toBe("Accueil");
    expect(attempts).toBe(2);
  });

  it("loads a table once and needs no load for English", async () => {
    let loads = 0;
    const { stored, switchTo } = setUp({ vi: async () => (loads++, { sidebar_home: "Trang chủ" }) });
    await switchTo("vi");
    await switchTo("en");
    await switchTo("vi");
    expect(loads).toBe(1);
    expect(stored).toEqual(["vi", "en", "vi"]);
  });
});
