// Working the window with the keyboard alone.
//
//   await press(app, ...keys)          presses each key (a Key constant or a
//                                      character) in turn where focus is, as
//                                      a user would; Key.CONTROL etc. are held
//                                      for the rest of that call
//   await focused(app)                 what has focus: its tag, role, text (or
//                                      accessible name), its aria-label, and
//                                      the page card it sits in
//   await tabUntil(app, test, max?)    presses Tab until the focused element
//                                      passes `test`; fails after `max` presses
//   await tabBackUntil(app, test, max?) the same with Shift+Tab

import { Key } from "selenium-webdriver";

import type { App } from "./app";

export { Key };

export interface Focused {
  tag: string;
  role: string | null;
  /** The visible text, else the aria-label, white space collapsed. */
  name: string;
  /** The aria-label, if any. */
  label: string | null;
  /** The page number of the page card it is or is inside, if any. */
  card: number | null;
}

const MODIFIERS: string[] = [Key.CONTROL, Key.SHIFT, Key.ALT, Key.META];

export async function press(app: App, ...keys: string[]): Promise<void> {
  let actions = app.driver.actions();
  const held: string[] = [];
  for (const key of keys) {
    if (MODIFIERS.includes(key)) {
      actions = actions.keyDown(key);
      held.push(key);
    } else actions = actions.keyDown(key).keyUp(key);
  }
  for (const key of held.reverse()) actions = actions.keyUp(key);
  await actions.perform();
}

export async function focused(app: App): Promise<Focused> {
  return (await app.driver.executeScript(`
    const element = document.activeElement;
    if (!element) return { tag: "", role: null, name: "", label: null, card: null };
    const badge = element.closest(".thumb-wrapper")?.querySelector(".thumb-badge");
    const text = (element.innerText || "").replace(/\\s+/g, " ").trim();
    return {
      tag: element.tagName.toLowerCase(),
      role: element.getAttribute("role"),
      name: text || element.getAttribute("aria-label") || element.getAttribute("title") || "",
      label: element.getAttribute("aria-label"),
      card: badge ? Number(badge.textContent) : null,
    };
  `)) as Focused;
}

export async function tabUntil(app: App, test: (now: Focused) => boolean, max = 40, back = false): Promise<Focused> {
  const seen: string[] = [];
  for (let presses = 0; presses <= max; presses++) {
    const now = await focused(app);
    if (test(now)) return now;
    seen.push(`${now.tag}:${now.name}`);
    await press(app, ...(back ? [Key.SHIFT, Key.TAB] : [Key.TAB]));
  }
  throw new Error(`${back ? "Shift+" : ""}Tab never reached the wanted element; focus went through:\n${seen.join("\n")}`);
}

export async function tabBackUntil(app: App, test: (now: Focused) => boolean, max = 40): Promise<Focused> {
  return tabUntil(app, test, max, true);
}
