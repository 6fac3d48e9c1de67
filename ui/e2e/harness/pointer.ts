// The pointer as a person moves it: input through the X server (xdotool's
// XTest events), which reaches the window the way a real mouse does, unlike
// the driver's own input actions.
//
//   await realMouseDrag(app, from, to)  presses on the centre of `from`, moves
//                                       there in steps, releases on `to`
//   await realMouseHover(app, element)  puts the pointer on its centre
//   await realMouseClick(app, element)  a click on its centre
//   await pointerPath(app, points)      presses the left button at the first
//                                       [x, y] of the page, moves through the
//                                       others and releases at the last
//   await clickAt(app, x, y)            a click at a point of the page
//
// Screen positions are calibrated on each call: the pointer goes to the
// window's centre and the page reports where it arrived; on a screen with
// several device pixels per CSS pixel (GDK_SCALE), a page point lies that
// many screen pixels from the page's corner. Each app has a
// display of its own, so no other test's window catches the pointer.
// Needs the xdotool program (scripts/setup.sh installs it); missing, the
// test fails.

import { execFileSync } from "node:child_process";
import type { WebElement } from "selenium-webdriver";
import type { App } from "./app";

const XDOTOOL = "/usr/bin/xdotool";
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function xdotool(app: App, ...args: (string | number)[]) {
  execFileSync(XDOTOOL, args.map(String), { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, DISPLAY: app.display } });
}

/** Screen point = page point × ratio + (dx, dy). */
interface PageOnScreen {
  dx: number;
  dy: number;
  ratio: number;
}

const SAME_POINTS: PageOnScreen = { dx: 0, dy: 0, ratio: 1 };

function onScreen(page: PageOnScreen, [x, y]: [number, number]): [number, number] {
  return [Math.round(x * page.ratio + page.dx), Math.round(y * page.ratio + page.dy)];
}

/** Where the page lies on the screen, measured by moving the pointer onto the window. */
async function pageOffset(app: App): Promise<PageOnScreen> {
  const ratio = (await app.driver.executeScript(`
    window.__zarvoPointer = null;
    if (!window.__zarvoPointerWatch) {
      window.__zarvoPointerWatch = true;
      document.addEventListener("pointermove", (e) => { window.__zarvoPointer = [e.clientX, e.clientY]; }, true);
    }
    return window.devicePixelRatio;`)) as number;
  const rect = await app.driver.manage().window().getRect();
  const x = Math.round((rect.x + rect.width / 2) * ratio);
  const y = Math.round((rect.y + rect.height / 2) * ratio);
  for (let attempt = 0; attempt < 20; attempt++) {
    xdotool(app, "mousemove", x + (attempt % 2), y);
    await sleep(50);
    const seen = (await app.driver.executeScript("return window.__zarvoPointer")) as [number, number] | null;
    if (seen) return { dx: x + (attempt % 2) - seen[0] * ratio, dy: y - seen[1] * ratio, ratio };
  }
  throw new Error("the page saw no pointer movement: is the window on this display?");
}

async function centre(app: App, element: WebElement, page: PageOnScreen) {
  const [x, y] = (await app.driver.executeScript(
    "const r = arguments[0].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];",
    element,
  )) as [number, number];
  const [sx, sy] = onScreen(page, [x, y]);
  return { x: sx, y: sy };
}

async function scrollIntoView(app: App, element: WebElement) {
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
}

export async function realMouseHover(app: App, element: WebElement): Promise<void> {
  await scrollIntoView(app, element);
  const at = await centre(app, element, await pageOffset(app));
  xdotool(app, "mousemove", at.x, at.y);
  await sleep(100);
}

export async function realMouseDrag(app: App, from: WebElement, to: WebElement, steps = 12): Promise<void> {
  await scrollIntoView(app, from);
  const offset = await pageOffset(app);
  const start = await centre(app, from, offset);
  const end = await centre(app, to, offset);
  const path: [number, number][] = [];
  for (let step = 0; step <= steps; step++)
    path.push([start.x + ((end.x - start.x) * step) / steps, start.y + ((end.y - start.y) * step) / steps]);
  await pressAlong(app, path, SAME_POINTS);
}

// The left button pressed at the first point, moved through the others and
// released at the last.
async function pressAlong(app: App, points: [number, number][], page: PageOnScreen) {
  xdotool(app, "mousemove", ...onScreen(page, points[0]));
  await sleep(50);
  xdotool(app, "mousedown", 1);
  try {
    for (const point of points.slice(1)) {
      xdotool(app, "mousemove", ...onScreen(page, point));
      await sleep(25);
    }
    await sleep(100);
  } finally {
    xdotool(app, "mouseup", 1);
  }
  await sleep(100);
}

export async function realMouseClick(app: App, element: WebElement): Promise<void> {
  await realMouseHover(app, element);
  xdotool(app, "click", 1);
  await sleep(100);
}

// Page points are CSS pixels from the top left of the page's view.
export async function pointerPath(app: App, points: [number, number][]): Promise<void> {
  if (points.length > 0) await pressAlong(app, points, await pageOffset(app));
}

export async function clickAt(app: App, x: number, y: number): Promise<void> {
  await pointerPath(app, [[x, y]]);
}
