// Accounts in the real window against the stand-in HTTPS account service of
// the native tests: register, sign out, a wrong password, sign in, a restart
// that keeps the session (the keyring lives in the test's own D-Bus session),
// an expired session, and a service that cannot be reached.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, type WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startApp, type App } from "./harness/app";
import { onCleanup } from "./harness/cleanup";
import { scratchDir } from "./harness/files";

const SCREENSHOTS = process.env.ZARVO_E2E_SCREENSHOTS ?? join(tmpdir(), "zarvo-e2e-screenshots");
const SERVICE = join(process.env.ZARVO_TEST_DATA_DIR ?? "../tests/data", "auth/account_service.py");
const PROGRAM = process.env.ZARVO_ACCOUNT_TEST_BINARY ?? "../build/tests/host/zarvo-account-test";

const EMAIL = "ngoc@example.vn";
const PASSWORD = "mật-khẩu-1";
const user = (emailVerified: boolean) => ({
  id: "u-1",
  email: EMAIL,
  emailVerified,
  authProvider: "email",
  displayName: "Ngọc",
  avatar: null,
  createdAt: "2026-12-01T08:00:00Z",
});

// The service's replies, per path, in the order the steps below ask for them.
const PLAN = {
  "/api/auth/register": [
    { json: { success: true, message: "Account created", user: user(false), accessToken: "at-1", refreshToken: "rt-1" } },
  ],
  "/api/auth/logout": [{ json: { success: true } }],
  "/api/auth/login": [
    { json: { success: false, message: "Invalid email or password", error: "INVALID_CREDENTIALS" } },
    { json: { success: true, user: user(true), accessToken: "at-2", refreshToken: "rt-2" } },
  ],
  "/api/auth/profile": [
    { json: { success: true, user: user(true) } }, // the account page after registering
    { json: { success: true, user: user(true) } }, // the account page after signing in
    { json: { success: true, user: user(true) } }, // the background check after the restart
    { status: 401, json: { success: false, error: "TOKEN_EXPIRED", message: "Token expired" } },
  ],
  "/api/auth/refresh": [{ json: { success: false, error: "INVALID_REFRESH_TOKEN" } }],
};

async function startService(folder: string): Promise<{ origin: string; ca: string; process: ChildProcess }> {
  writeFileSync(join(folder, "plan.json"), JSON.stringify(PLAN));
  const service = spawn("/usr/bin/python3", [SERVICE, folder], { stdio: ["ignore", "ignore", "inherit"] });
  onCleanup(() => void service.kill());
  const portFile = join(folder, "port");
  for (const deadline = Date.now() + 30_000; !existsSync(portFile); ) {
    if (Date.now() > deadline || service.exitCode !== null) throw new Error("the stand-in account service did not start");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const port = readFileSync(portFile, "utf8").trim();
  return { origin: `https://127.0.0.1:${port}`, ca: join(folder, "ca.pem"), process: service };
}

function requests(folder: string): { method: string; path: string; authorization: string | null; body: string }[] {
  const log = join(folder, "requests.jsonl");
  if (!existsSync(log)) return [];
  return readFileSync(log, "utf8")
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line));
}

async function accountButton(app: App) {
  return app.driver.findElement(By.css("nav > button:last-of-type"));
}

// Replaces a field's text by typing, as a user would, so the page sees every key.
async function retype(input: WebElement, text: string) {
  const old = (await input.getAttribute("value")) ?? "";
  await input.sendKeys(Key.END, ...Array(old.length).fill(Key.BACK_SPACE), text);
}

async function type(app: App, selector: string, text: string) {
  await retype(await app.driver.findElement(By.css(selector)), text);
}

describe("accounts", () => {
  let app: App;
  let folder: string;
  let service: Awaited<ReturnType<typeof startService>>;

  beforeAll(async () => {
    mkdirSync(SCREENSHOTS, { recursive: true });
    folder = scratchDir();
    service = await startService(folder);
    app = await startApp({
      keyring: true,
      binary: PROGRAM,
      env: { ZARVO_TEST_ACCOUNT_ORIGIN: service.origin, ZARVO_TEST_ACCOUNT_CA: service.ca },
    });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("registers, with the form's own checks first", async () => {
    await app.waitForText("Every tool you need");
    expect(await (await accountButton(app)).getAttribute("title")).toBe("Login");
    await (await accountButton(app)).click();
    await app.clickText("Register");

    await app.clickText("Create Account");
    await app.waitForText("Email and password are required.");
    await type(app, 'input[type="email"]', EMAIL);
    await type(app, 'input[autocomplete="new-password"]', PASSWORD);
    const confirmation = (await app.driver.findElements(By.css('input[autocomplete="new-password"]')))[1];
    await confirmation.sendKeys("something else");
    await app.clickText("Create Account");
    await app.waitForText("Passwords do not match.");
    await app.screenshot(join(SCREENSHOTS, "account-register.png"));
    expect(requests(folder)).toEqual([]);

    // Show password reveals both fields at once.
    await app.driver.findElement(By.css('button[aria-label="Show password"]')).click();
    expect(await app.driver.findElements(By.css('form input[type="text"]'))).toHaveLength(2);

    await retype(confirmation, PASSWORD);
    await app.clickText("Create Account");
    await app.waitForText("Verified");
    expect(await app.visibleText()).toContain(EMAIL);
    await app.screenshot(join(SCREENSHOTS, "account-page.png"));
    expect(await (await accountButton(app)).getText()).toBe("N");
    expect(await (await accountButton(app)).getAttribute("title")).toBe(EMAIL);
    expect(requests(folder)[0]).toMatchObject({
      method: "POST",
      path: "/api/auth/register",
      body: JSON.stringify({ email: EMAIL, password: PASSWORD }),
    });
  });

  it("signs out, refuses a wrong password with the service's message, signs in", async () => {
    await app.clickText("Logout");
    await app.waitForText("Sign In");
    expect(await (await accountButton(app)).getAttribute("title")).toBe("Login");

    await type(app, 'input[type="email"]', EMAIL);
    await type(app, 'input[type="password"]', "wrong");
    await app.clickText("Sign In");
    await app.waitForText("Invalid email or password");

    await type(app, 'input[type="password"]', PASSWORD);
    await app.clickText("Sign In");
    await app.waitForText("Verified");
    // The account page asks for the latest record with the new session's token.
    const profile = () => requests(folder).filter((request) => request.path === "/api/auth/profile");
    await app.driver.wait(async () => profile().length === 2, 10_000);
    expect(profile()[1].authorization).toBe("Bearer at-2");
  });

  it("is still signed in after a restart, and keeps nothing of the account in the page's storage", async () => {
    const storage = JSON.stringify(await app.localStorage());
    for (const secret of [EMAIL, "at-2", "rt-2", PASSWORD]) expect(storage).not.toContain(secret);

    app = await app.restart();
    await app.driver.wait(async () => (await (await accountButton(app)).getText()) === "N", 15_000);
    expect(await (await accountButton(app)).getAttribute("title")).toBe(EMAIL);
  });

  it("shows that an expired session has ended", async () => {
    // The background check of the restart has used the third profile reply.
    await app.driver.wait(
      async () => requests(folder).filter((request) => request.path === "/api/auth/profile").length >= 3,
      15_000,
    );
    await (await accountButton(app)).click();
    await app.waitForText("Session expired. Please login again.");
    await app.waitForText("Sign In");
    expect(await (await accountButton(app)).getAttribute("title")).toBe("Login");
    expect(requests(folder).at(-1)).toMatchObject({ path: "/api/auth/refresh", body: JSON.stringify({ refreshToken: "rt-2" }) });
  });

  it("says when the service cannot be reached", async () => {
    service.process.kill();
    await new Promise((resolve) => service.process.once("exit", resolve));
    await type(app, 'input[type="email"]', EMAIL);
    await type(app, 'input[type="password"]', PASSWORD);
    await app.clickText("Sign In");
    await app.waitForText(/Network error: .+/, 30_000);
    expect(await (await accountButton(app)).getAttribute("title")).toBe("Login");

    // The form in the other theme and in Vietnamese, for a person to look at.
    await app.driver.findElement(By.css('button[title$=" mode"]')).click();
    await app.driver.findElement(By.css('button[title="Language"]')).click();
    await app.clickText("Tiếng Việt");
    await app.waitForText("Đăng nhập");
    await app.screenshot(join(SCREENSHOTS, "account-login-vi.png"));
  });
});
