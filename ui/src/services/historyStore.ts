import { readStored, removeStored, writeStored } from "./storage";
import { randomUuid } from "./uuid";

// The operation history: finished operations, newest first, kept in local
// storage so they survive restarts.

export const HISTORY_KEY = "zarvo_history";
export const HISTORY_LIMIT = 50;

export interface HistoryRecord {
  tool: string;
  toolLabel: string;
  inputFiles: string[];
  outputPath: string;
  status: "success";
  id: string;
  timestamp: number;
}

export type NewHistoryRecord = Pick<HistoryRecord, "tool" | "toolLabel" | "inputFiles" | "outputPath" | "status">;

export const TOOL_EMOJI: Readonly<Record<string, string>> = {
  merge: "📑",
  split: "✂️",
  compress: "📦",
  "remove-pages": "🗑️",
  extract: "📤",
  organize: "🔄",
  "pdf-to-images": "🖼️",
  "images-to-pdf": "📷",
  "html-to-pdf": "🌐",
  "page-numbers": "#️⃣",
  watermark: "💧",
  protect: "🔒",
  unlock: "🔓",
};

export function toolEmoji(tool: string): string {
  return Object.hasOwn(TOOL_EMOJI, tool) ? TOOL_EMOJI[tool] : "📄";
}

function isHistoryRecord(value: unknown): value is HistoryRecord {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Partial<HistoryRecord>;
  return (
    typeof record.tool === "string" &&
    typeof record.toolLabel === "string" &&
    Array.isArray(record.inputFiles) &&
    record.inputFiles.every((file) => typeof file === "string") &&
    typeof record.outputPath === "string" &&
    typeof record.id === "string" &&
    typeof record.timestamp === "number" &&
    Number.isFinite(record.timestamp)
  );
}

/** The stored list; anything unreadable counts as no history. */
export function readHistory(): HistoryRecord[] {
  const text = readStored(HISTORY_KEY);
  if (text === null) return [];
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter(isHistoryRecord) : [];
  } catch {
    return [];
  }
}

/**
 * Puts a record in front of the list, keeping the newest 50. A storage that
 * refuses the write (full, or switched off) is ignored: the operation itself
 * succeeded, and that is what the user must see.
 */
export function addHistoryRecord(record: NewHistoryRecord, now: number = Date.now()): void {
  const entry: HistoryRecord = {
    tool: record.tool,
    toolLabel: record.toolLabel,
    inputFiles: record.inputFiles,
    outputPath: record.outputPath,
    status: record.status,
    id: randomUuid(),
    timestamp: now,
  };
  const list = [entry, ...readHistory()].slice(0, HISTORY_LIMIT);
  writeStored(HISTORY_KEY, JSON.stringify(list));
}

export function clearHistory(): void {
  removeStored(HISTORY_KEY);
}

/** A record's age: "Just now", "5m ago", "3h ago", "2d ago", else its day and month. */
export function formatRelativeTime(timestamp: number, now: number = Date.now()): string {
  const minutes = Math.floor((now - timestamp) / 60_000);
  if (minutes < 1) return "Just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  // The Vietnamese short form, day/month, built by hand: ICU versions differ
  // in the separator they give for it.
  const date = new Date(timestamp);
  const twoDigits = (value: number) => String(value).padStart(2, "0");
  return `${twoDigits(date.getDate())}/${twoDigits(date.getMonth() + 1)}`;
}
