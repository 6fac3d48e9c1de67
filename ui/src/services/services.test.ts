import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chosenPaths } from "./dialogs";
import {
  addHistoryRecord,
  clearHistory,
  formatRelativeTime,
  HISTORY_KEY,
  readHistory,
  toolEmoji,
  type NewHistoryRecord,
} from "./historyStore";
import { randomUuid } from "./uuid";

class MemoryStorage {
  values = new Map<string, string>();
  full = false;
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.full) throw new DOMException("quota exceeded", "QuotaExceededError");
    this.values.set(key, value);
  }
  removeItem(key: string) {
    this.values.delete(key);
  }
}

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("window", { localStorage: storage });
});
afterEach(() => vi.unstubAllGlobals());

const record = (n: number): NewHistoryRecord => ({
  tool: "merge",
  toolLabel: `Merge ${n}`,
  inputFiles: [`/in/${n}.pdf`],
  outputPath: `/out/${n}.pdf`,
  status: "success",
});

describe("history", () => {
  it("keeps the newest 50, newest first, with id and time", () => {
    for (let n = 1; n <= 51; n++) addHistoryRecord(record(n), 1000 + n);
    const list = readHistory();
    expect(list).toHaveLength(50);
    expect(list[0]).toMatchObject({ toolLabel: "Merge 51", timestamp: 1051, status: "success" });
    expect(list[49].toolLabel).toBe("Merge 2");
    expect(Object.keys(list[0])).toEqual(["tool", "toolLabel", "inputFiles", "outputPath", "status", "id", "timestamp"]);
    expect(new Set(list.map((entry) => entry.id)).size).toBe(50);
  });

  it.each([["not json"], ['{"a":1}'], ["[1, null, {\"tool\": 3}]"]])("reads %s as empty, then starts over", (text) => {
    storage.setItem(HISTORY_KEY, text);
    expect(readHistory()).toEqual([]);
    addHistoryRecord(record(1));
    expect(readHistory()).toHaveLength(1);
  });

  it("a full storage never turns the success into an error", () => {
    storage.full = true;
    expect(() => addHistoryRecord(record(1))).not.toThrow();
    expect(readHistory()).toEqual([]);
  });

  it("clears", () => {
    addHistoryRecord(record(1));
    clearHistory();
    expect(readHistory()).toEqual([]);
    expect(storage.getItem(HISTORY_KEY)).toBeNull();
  });

  it("picks a row's emoji by tool", () => {
    expect([toolEmoji("merge"), toolEmoji("extract"), toolEmoji("crop"), toolEmoji("toString")]).toEqual([
      "📑",
      "📤",
      "📄",
      "📄",
    ]);
  });
});

describe("ages", () => {
  const minute = 60_000;
  const now = Date.UTC(2026, 2, 12, 12, 0);
  it.each([
    [-5 * minute, "Just now"],
    [59_999, "Just now"],
    [minute, "1m ago"],
    [59 * minute, "59m ago"],
    [60 * minute, "1h ago"],
    [(23 * 60 + 59) * minute, "23h ago"],
    [24 * 60 * minute, "1d ago"],
    [(6 * 24 + 23) * 60 * minute, "6d ago"],
  ])("%i ms ago reads %s", (age, text) => {
    expect(formatRelativeTime(now - age, now)).toBe(text);
  });

  it("after a week, the day and month", () => {
    const written = new Date(2026, 2, 5, 9, 30).getTime();
    expect(formatRelativeTime(written, written + 7 * 24 * 60 * minute)).toBe("05/03");
  });
});

describe("dialog answers", () => {
  it.each([
    [null, null],
    ["", null],
    [[], null],
    ["/a.pdf", ["/a.pdf"]],
    [["/a.pdf", "/b.pdf"], ["/a.pdf", "/b.pdf"]],
  ] as const)("%o gives %o", (answer, paths) => {
    expect(chosenPaths(answer as never)).toEqual(paths);
  });
});

describe("uuid", () => {
  const v4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
  it("is version 4, with or without randomUUID", () => {
    expect(randomUuid()).toMatch(v4);
    const real = globalThis.crypto;
    vi.stubGlobal("crypto", { getRandomValues: real.getRandomValues.bind(real) });
    const ids = Array.from({ length: 20 }, randomUuid);
    for (const id of ids) expect(id).toMatch(v4);
    expect(new Set(ids).size).toBe(20);
  });
});
