import { describe, expect, it } from "vitest";
import { detectStartTheme, toggleTheme } from "./theme";
import { activeSidebarItem } from "./Sidebar";

describe("theme", () => {
  it.each([
    ["light", true, "light"],
    ["dark", false, "dark"],
    [null, true, "dark"],
    [null, false, "light"],
    ["Dark", false, "light"],
    ["blue", true, "dark"],
  ] as const)("stored %s, system dark %s -> %s", (stored, systemDark, expected) => {
    expect(detectStartTheme(stored, systemDark)).toBe(expected);
  });

  it("toggles between the two, anything else becoming dark", () => {
    expect(toggleTheme(toggleTheme("dark"))).toBe("dark");
    expect(toggleTheme("light")).toBe("dark");
    expect(toggleTheme("other")).toBe("dark");
  });
});

describe("sidebar", () => {
  it.each([
    ["home", "home"],
    ["merge", "home"],
    ["remove-pages", "home"],
    ["history", "history"],
    ["about", "about"],
    ["account", null],
  ])("view %s lights %s", (view, item) => {
    expect(activeSidebarItem(view)).toBe(item);
  });
});
