// The real program in its real window, driven through WebDriver.
//
//   const app = await startApp(options?)   starts build/zarvo --automation
//     options.keyring      an unlocked gnome-keyring in the app's D-Bus session
//     options.fileManager  a stand-in file manager that records ShowItems
//     options.folders      reuse another run's folders (see app.restart())
//     options.binary       another build of the program (a test program)
//     options.env          more environment for the program (GDK_SCALE: N
//                          device pixels per CSS pixel, on a screen N
//                          times as large)
//     options.args         more arguments for the program
//     options.cwd          the program's working folder (default: the test's)
//   app.sessionRequestedAt when the program was asked for (Date.now()): the
//                          start of a start-up time
//   app.folders            its own temp HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
//                          XDG_CONFIG_HOME, answers file and dialog log
//                          (removed after the test file)
//   app.driver             the selenium WebDriver, for anything else
//
//   app.setDialogAnswers([...])  the answers of the next native dialogs, in
//   app.answerDialogs(a, b, ...) order (replace / append): null = cancel, a
//                                path, a list of paths, true/false (confirm)
//   app.dialogLog()              the dialog calls so far: {kind: "open" |
//                                "save" | "message" | "confirm", filters,
//                                defaultPath, multiple, message} and
//                                {kind: "open_url", url}
//   app.shownItems()             URIs the file manager was asked to show
//
//   await app.invoke(cmd, args)  window.__ZARVO__.invoke from the page; a
//                                rejection throws InvokeError(its message)
//   await app.clickText(text)    clicks the innermost visible element whose
//                                whole text is `text` (waits for it)
//   (steps on a screen: forms.ts; what a run left: outcome.ts; page cards:
//   page_cards.ts; the pointer: pointer.ts)
//   await app.find(css)          the first visible element matching a CSS
//                                selector (waits for it)
//   await app.findImage(css)     the same for an image, once it has loaded
//   await app.boxOf(element)     scrolls it to the top of its scrolling area,
//                                then its box in the window: {left, top,
//                                width, height} in CSS pixels
//   await app.waitForText(text)  waits until the page shows the text (a
//                                string it contains, or a RegExp)
//   await app.visibleText()      the page's visible text
//   await app.localStorage()     the page's local storage as an object
//   await app.screenshot(path)   a PNG of the window's page, once at rest
//   await app.restart()          quits and starts again on the same folders
//   await app.quit()             ends the session (the window closes)
//
// Apps a test leaves running are quit after the test file. The binary is
// $ZARVO_BINARY (CTest sets it), else build/zarvo of this checkout. Missing
// programs fail the test; nothing is skipped.

import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, By, type WebDriver, WebElement } from "selenium-webdriver";

import { onCleanup } from "./cleanup";
import { startDisplay } from "./display";
import { childrenOf, isRunning, startDriver, type Driver } from "./session";

export const APP_NAME = "Zarvo"; // the application name the host reports to WebDriver

export interface AppFolders {
  root: string;
  home: string;
  dataHome: string;
  cacheHome: string;
  configHome: string;
  answersFile: string;
  dialogLog: string;
  shownItemsLog: string;
}

export interface StartOptions {
  keyring?: boolean;
  fileManager?: boolean;
  folders?: AppFolders;
  /** Another build of the program (a test program), instead of appBinary(). */
  binary?: string;
  /** More environment for the program. */
  env?: Record<string, string>;
  /** More arguments for the program, after --automation. */
  args?: string[];
  /** The program's working folder (default: the test's own). */
  cwd?: string;
}

export interface DialogCall {
  kind: "open" | "save" | "message" | "confirm" | "open_url";
  filters?: unknown;
  defaultPath?: string | null;
  multiple?: boolean | null;
  message?: string | null;
  url?: string;
}

export class InvokeError extends Error {}

const DEFAULT_WAIT_MS = 10_000;
const SESSION_START_MS = 60_000;
const START_ATTEMPTS = 3;

export function appBinary(): string {
  const binary =
    process.env.ZARVO_BINARY ?? resolve(dirname(fileURLToPath(import.meta.url)), "../../../build/zarvo");
  if (!existsSync(binary)) throw new Error(`the program ${binary} is missing: build it first (or set ZARVO_BINARY)`);
  return binary;
}

function freshFolders(): AppFolders {
  const root = mkdtempSync(join(tmpdir(), "zarvo-e2e-"));
  onCleanup(() => rmSync(root, { recursive: true, force: true }));
  const folders: AppFolders = {
    root,
    home: join(root, "home"),
    dataHome: join(root, "data"),
    cacheHome: join(root, "cache"),
    configHome: join(root, "config"),
    answersFile: join(root, "dialog-answers.json"),
    dialogLog: join(root, "dialog-log.jsonl"),
    shownItemsLog: join(root, "shown-items.txt"),
  };
  for (const dir of [folders.home, folders.dataHome, folders.cacheHome, folders.configHome]) mkdirSync(dir);
  return folders;
}

// Written whole and renamed into place: the program reads the file at any
// moment.
function writeAtomically(file: string, text: string) {
  const temp = `${file}.${process.pid}.tmp`;
  writeFileSync(temp, text);
  renameSync(temp, file);
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function withTimeout<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  promise.catch(() => {}); // a late failure after the timeout is no news
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Runs in the page: the innermost visible elements whose whole visible text
// (white space collapsed) is the given text.
const FIND_BY_TEXT = `
  const wanted = arguments[0];
  const text = (element) => (element.innerText || "").replace(/\\s+/g, " ").trim();
  const visible = (element) => element.getClientRects().length > 0 &&
    getComputedStyle(element).visibility !== "hidden";
  const matches = [...document.body.querySelectorAll("*")].filter((e) => text(e) === wanted && visible(e));
  return matches.filter((e) => !matches.some((other) => other !== e && e.contains(other)));
`;

export class App {
  private ended = false;

  private constructor(
    readonly driver: WebDriver,
    /** The X display the window is on. */
    readonly display: string,
    readonly folders: AppFolders,
    private readonly session: Driver,
    private readonly options: StartOptions,
    readonly sessionRequestedAt: number,
  ) {}

  static async start(options: StartOptions = {}): Promise<App> {
    const binary = options.binary ?? appBinary();
    const folders = options.folders ?? freshFolders();
    if (!existsSync(folders.answersFile)) writeAtomically(folders.answersFile, "[]");
    const runtimeDir = mkdtempSync(join(folders.root, "runtime-"));
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      ...options.env,
      HOME: folders.home,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CACHE_HOME: folders.cacheHome,
      XDG_CONFIG_HOME: folders.configHome,
      // A keyring's control socket lives here: one per run, so parallel
      // tests never share a keyring.
      XDG_RUNTIME_DIR: runtimeDir,
      ZARVO_DIALOG_ANSWERS: folders.answersFile,
      ZARVO_DIALOG_LOG: folders.dialogLog,
      GDK_BACKEND: "x11",
      NO_AT_BRIDGE: "1",
    };
    delete env.WAYLAND_DISPLAY;
    delete env.GTK_USE_PORTAL;
    // Every window gets a virtual display of its own. On a shared one the
    // windows of tests running beside it open over it, and the pointer
    // crossings that causes cancel a click half done: a press whose release
    // never reaches the button.
    env.DISPLAY = (await startDisplay(Math.max(1, Math.ceil(Number(env.GDK_SCALE) || 1)))).name;

    // A start that fails (the driver or the program giving up while the
    // machine is busy with other tests) is tried again, twice at most.
    for (let attempt = 1; ; attempt++) {
      try {
        return await App.startOnce(binary, env, folders, options);
      } catch (error) {
        if (attempt === START_ATTEMPTS) throw error;
        console.warn(`starting the program failed, trying again: ${error instanceof Error ? error.message : error}`);
      }
    }
  }

  private static async startOnce(
    binary: string,
    env: NodeJS.ProcessEnv,
    folders: AppFolders,
    options: StartOptions,
  ): Promise<App> {
    const logFile = join(folders.root, `driver-${Date.now()}.log`);
    const session = await startDriver({
      env,
      keyring: options.keyring ?? false,
      fileManagerLog: options.fileManager ? folders.shownItemsLog : undefined,
      logFile,
      cwd: options.cwd,
    });
    try {
      const sessionRequestedAt = Date.now();
      const driver = new Builder()
        .usingServer(`http://127.0.0.1:${session.port}`)
        .withCapabilities({
          browserName: APP_NAME,
          "webkitgtk:browserOptions": { binary, args: ["--automation", ...(options.args ?? [])] },
          // A navigation the program refuses would otherwise wait 5 minutes.
          timeouts: { pageLoad: 5000, script: 120_000, implicit: 0 },
        })
        .build();
      // A program that dies at start leaves the driver without an answer.
      await withTimeout(driver.getSession(), SESSION_START_MS, "starting the WebDriver session");
      const app = new App(driver, env.DISPLAY!, folders, session, options, sessionRequestedAt);
      try {
        await app.waitForPage();
      } catch (error) {
        await driver.quit().catch(() => {});
        throw error;
      }
      onCleanup(() => app.quit());
      return app;
    } catch (error) {
      await session.stop();
      const output = existsSync(logFile) ? readFileSync(logFile, "utf8").slice(-4000) : "";
      const what = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
      throw new Error(`${what}\n--- driver and program output:\n${output}`);
    }
  }

  // A busy machine can take longer than the page-load time limit to show the
  // first page: the driver then answers "timeout", which only means "not
  // yet".
  private async waitForPage() {
    await this.driver.wait(async () => {
      try {
        return (await this.driver.executeScript("return document.readyState")) === "complete";
      } catch (error) {
        if (error instanceof Error && error.name === "TimeoutError") return false;
        throw error;
      }
    }, SESSION_START_MS);
  }

  setDialogAnswers(answers: unknown[]) {
    writeAtomically(this.folders.answersFile, JSON.stringify(answers));
  }

  answerDialogs(...answers: unknown[]) {
    let current: unknown[] = [];
    try {
      const parsed = JSON.parse(readFileSync(this.folders.answersFile, "utf8"));
      if (Array.isArray(parsed)) current = parsed;
    } catch {
      // none yet
    }
    this.setDialogAnswers([...current, ...answers]);
  }

  dialogLog(): DialogCall[] {
    if (!existsSync(this.folders.dialogLog)) return [];
    return readFileSync(this.folders.dialogLog, "utf8")
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line) as DialogCall);
  }

  shownItems(): string[] {
    if (!existsSync(this.folders.shownItemsLog)) return [];
    return readFileSync(this.folders.shownItemsLog, "utf8").split("\n").filter((line) => line !== "");
  }

  async invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
    const outcome = (await this.driver.executeAsyncScript(
      `const [command, args, done] = arguments;
       if (!window.__ZARVO__) return done({ ok: false, error: "the page has no invoke bridge" });
       window.__ZARVO__.invoke(command, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: typeof error === "string" ? error : String(error && error.message || error) }));`,
      command,
      args ?? {},
    )) as { ok: boolean; value?: T; error?: string };
    if (!outcome.ok) throw new InvokeError(outcome.error);
    return outcome.value as T;
  }

  async clickText(text: string, timeoutMs = DEFAULT_WAIT_MS): Promise<void> {
    let element: WebElement | undefined;
    await this.driver
      .wait(async () => {
        const found = (await this.driver.executeScript(FIND_BY_TEXT, text)) as WebElement[];
        element = found[0];
        return element !== undefined;
      }, timeoutMs)
      .catch(async () => {
        throw new Error(`no visible element with the text "${text}"; the page shows:\n${await this.visibleText()}`);
      });
    await element!.click();
  }

  async find(css: string, timeoutMs = DEFAULT_WAIT_MS): Promise<WebElement> {
    let element: WebElement | undefined;
    await this.driver
      .wait(async () => {
        for (const candidate of await this.driver.findElements(By.css(css)))
          if (await candidate.isDisplayed()) return (element = candidate);
        return false;
      }, timeoutMs)
      .catch(async () => {
        throw new Error(`no visible element matches ${css}; the page shows:\n${await this.visibleText()}`);
      });
    return element!;
  }

  async findImage(css: string, timeoutMs = DEFAULT_WAIT_MS): Promise<WebElement> {
    const image = await this.find(css, timeoutMs);
    await this.driver.wait(
      async () =>
        (await this.driver.executeScript(
          "const i = arguments[0]; return i.complete && i.naturalWidth > 0 && i.getBoundingClientRect().height > 0;",
          image,
        )) as boolean,
      timeoutMs,
    );
    return image;
  }

  async boxOf(element: WebElement): Promise<Box> {
    return (await this.driver.executeScript(
      "arguments[0].scrollIntoView({block: 'start', inline: 'nearest'}); const r = arguments[0].getBoundingClientRect(); return {left: r.left, top: r.top, width: r.width, height: r.height};",
      element,
    )) as Box;
  }

  async waitForText(text: string | RegExp, timeoutMs = DEFAULT_WAIT_MS): Promise<void> {
    const shows = (shown: string) => (typeof text === "string" ? shown.includes(text) : text.test(shown));
    let shown = "";
    await this.driver
      .wait(async () => shows((shown = await this.visibleText())), timeoutMs)
      .catch(() => {
        throw new Error(`the page did not show ${String(text)} within ${timeoutMs} ms; it shows:\n${shown}`);
      });
  }

  async visibleText(): Promise<string> {
    return (await this.driver.executeScript("return document.body ? document.body.innerText : ''")) as string;
  }

  async localStorage(): Promise<Record<string, string>> {
    return (await this.driver.executeScript(
      "return Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)]))",
    )) as Record<string, string>;
  }

  // Waits for the page to come to rest first: entry animations and colour
  // transitions finished (endless ones, like spinners, do not count), and
  // two frames painted.
  async screenshot(path: string): Promise<void> {
    await this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const deadline = Date.now() + 3000;
      const busy = () => document.getAnimations().some((animation) =>
        animation.playState === "running" && animation.effect?.getComputedTiming().iterations !== Infinity);
      const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => done()));
      const wait = () => (busy() && Date.now() < deadline ? setTimeout(wait, 50) : frames());
      wait();`);
    // The window paints without compositing, and WebKit takes the picture
    // at the page's next paint: a page at rest would keep it waiting for
    // ever. An invisible change, repeated until the picture is taken, gives
    // it that paint.
    await this.driver.executeScript(`
      let on = false;
      window.__e2eRepaint = setInterval(() => {
        on = !on;
        document.documentElement.style.outline = on ? "1px solid transparent" : "";
      }, 50);`);
    try {
      writeFileSync(path, Buffer.from(await this.driver.takeScreenshot(), "base64"));
    } finally {
      await this.driver.executeScript(`clearInterval(window.__e2eRepaint); document.documentElement.style.outline = "";`);
    }
  }

  async restart(): Promise<App> {
    await this.quit();
    return App.start({ ...this.options, folders: this.folders });
  }

  // Ends the session: the driver closes the window and the program ends.
  async quit(): Promise<void> {
    if (this.ended) return;
    this.ended = true;
    const program = childrenOf(this.session.pid);
    try {
      await withTimeout(this.driver.quit(), 30_000, "ending the WebDriver session");
      for (const deadline = Date.now() + 10_000; program.some(isRunning) && Date.now() < deadline; ) await sleep(50);
    } finally {
      await this.session.stop();
    }
  }
}

export const startApp = (options?: StartOptions) => App.start(options);
