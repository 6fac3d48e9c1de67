import { describe, expect, it } from "vitest";
import type { AuthCommands, AuthResult, User } from "./authCommands";
import { createAuthStore } from "./authStore";

const user = (email: string): User => ({
  id: email,
  email,
  emailVerified: false,
  authProvider: null,
  displayName: null,
  avatar: null,
  createdAt: null,
});
const ok = (email: string): AuthResult => ({ success: true, user: user(email), message: null, error: null });
const refused = (message: string | null, error: string | null): AuthResult => ({ success: false, user: null, message, error });
const expired = refused("Session expired. Please login again.", "TOKEN_EXPIRED");

type Answer = AuthResult | Error | Promise<AuthResult>;

/** Commands answering from queues; an Error rejects, a promise answers when it settles. */
function fakeCommands(answers: Partial<Record<keyof AuthCommands, Answer[]>>) {
  const calls: string[] = [];
  const next = (name: keyof AuthCommands) => () => {
    calls.push(name);
    const answer = answers[name]?.shift();
    if (answer instanceof Error) return Promise.reject(answer.message);
    return Promise.resolve(answer ?? refused(null, null));
  };
  const commands: AuthCommands = {
    authRegister: next("authRegister"),
    authLogin: next("authLogin"),
    authLogout: next("authLogout"),
    authProfile: next("authProfile"),
    authGetSavedUser: next("authGetSavedUser"),
  };
  return { commands, calls };
}

function deferred() {
  let resolve!: (result: AuthResult) => void;
  const promise = new Promise<AuthResult>((done) => (resolve = done));
  return { promise, resolve };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe("start-up restore", () => {
  it.each([
    ["saved user, fresh profile", [ok("a@x.vn")], [ok("new@x.vn")], "new@x.vn"],
    ["saved user, expired session", [ok("a@x.vn")], [{ ...expired, message: null, error: "Session expired. Please login again." }], null],
    ["saved user, refused without error", [ok("a@x.vn")], [refused("busy", null)], "a@x.vn"],
    ["saved user, profile rejects", [ok("a@x.vn")], [new Error("Network error: down")], "a@x.vn"],
    ["saved user, profile without user", [ok("a@x.vn")], [{ ...ok("b@x.vn"), user: null }], "a@x.vn"],
    ["no access token", [refused("Not logged in", null)], [], null],
    ["saved-user call rejects", [new Error("keyring locked")], [], null],
  ] as const)("%s", async (_, saved, profile, email) => {
    const { commands } = fakeCommands({ authGetSavedUser: [...saved], authProfile: [...profile] });
    const store = createAuthStore(commands);
    await store.restore();
    expect(store.getState().isLoading).toBe(false);
    await settle();
    expect(store.getState().user?.email ?? null).toBe(email);
  });

  it("stops loading before the background profile call answers", async () => {
    const profile = deferred();
    const { commands } = fakeCommands({ authGetSavedUser: [ok("a@x.vn")], authProfile: [profile.promise] });
    const store = createAuthStore(commands);
    await store.restore();
    expect(store.getState()).toMatchObject({ isLoading: false, user: { email: "a@x.vn" } });
    profile.resolve(ok("b@x.vn"));
    await settle();
    expect(store.getState().user?.email).toBe("b@x.vn");
  });
});

describe("late profile answers", () => {
  it("a profile answer after a sign-out does not bring the user back", async () => {
    const profile = deferred();
    const { commands } = fakeCommands({ authGetSavedUser: [ok("a@x.vn")], authProfile: [profile.promise] });
    const store = createAuthStore(commands);
    await store.restore();
    await store.logout();
    profile.resolve(ok("a@x.vn"));
    await settle();
    expect(store.getState().user).toBeNull();
  });

  it("a profile answer after another sign-in does not replace the new user", async () => {
    const profile = deferred();
    const { commands } = fakeCommands({
      authGetSavedUser: [ok("old@x.vn")],
      authProfile: [profile.promise],
      authLogin: [ok("new@x.vn")],
    });
    const store = createAuthStore(commands);
    await store.restore();
    await store.login("new@x.vn", "pw");
    profile.resolve(ok("old@x.vn"));
    await settle();
    expect(store.getState().user?.email).toBe("new@x.vn");
  });

  it("a refresh that answers after a sign-out is dropped", async () => {
    const profile = deferred();
    const { commands } = fakeCommands({ authLogin: [ok("a@x.vn")], authProfile: [profile.promise] });
    const store = createAuthStore(commands);
    await store.login("a@x.vn", "pw");
    const refresh = store.refreshProfile();
    await store.logout();
    profile.resolve(ok("a@x.vn"));
    await refresh;
    expect(store.getState().user).toBeNull();
  });
});

describe("operations", () => {
  it.each([
    ["login", ok("a@x.vn"), "a@x.vn"],
    ["login", refused("Wrong password", "INVALID_CREDENTIALS"), null],
    ["login", { ...ok("a@x.vn"), user: null }, null],
    ["register", ok("b@x.vn"), "b@x.vn"],
    ["register", { ...ok("b@x.vn"), user: null, message: "Check your mail" }, null],
  ] as const)("%s answered %o signs in %s and returns the result", async (operation, answer, email) => {
    const key = operation === "login" ? "authLogin" : "authRegister";
    const { commands } = fakeCommands({ [key]: [answer] });
    const store = createAuthStore(commands);
    expect(await store[operation]("a@x.vn", "pw")).toEqual(answer);
    expect(store.getState().user?.email ?? null).toBe(email);
  });

  it("a rejected sign-in reaches the caller and changes nothing", async () => {
    const { commands } = fakeCommands({ authLogin: [new Error("Network error: refused")] });
    const store = createAuthStore(commands);
    await expect(store.login("a@x.vn", "pw")).rejects.toBe("Network error: refused");
    expect(store.getState().user).toBeNull();
  });

  it("a rejected sign-out keeps the user", async () => {
    const { commands } = fakeCommands({ authLogin: [ok("a@x.vn")], authLogout: [new Error("keyring")] });
    const store = createAuthStore(commands);
    await store.login("a@x.vn", "pw");
    await expect(store.logout()).rejects.toBe("keyring");
    expect(store.getState().user?.email).toBe("a@x.vn");
  });

  it.each([
    ["a fresh record replaces the user", ok("new@x.vn"), "new@x.vn"],
    ["a refusal without error keeps the user", refused("busy", null), "a@x.vn"],
    ["an expired session signs out", expired, null],
  ] as const)("refresh: %s", async (_, answer, email) => {
    const { commands } = fakeCommands({ authLogin: [ok("a@x.vn")], authProfile: [answer] });
    const store = createAuthStore(commands);
    await store.login("a@x.vn", "pw");
    await store.refreshProfile();
    expect(store.getState().user?.email ?? null).toBe(email);
  });

  it("keeps why a session ended until the next sign-in or a dismissal", async () => {
    const ended = { success: false, user: null, message: null, error: "Session expired. Please login again." };
    const { commands } = fakeCommands({ authGetSavedUser: [ok("a@x.vn")], authProfile: [ended], authLogin: [ok("a@x.vn")] });
    const store = createAuthStore(commands);
    await store.restore();
    await settle();
    expect(store.getState()).toMatchObject({ user: null, notice: "Session expired. Please login again." });
    await store.login("a@x.vn", "pw");
    expect(store.getState()).toMatchObject({ user: { email: "a@x.vn" }, notice: null });
  });

  it("a rejected refresh reaches the caller and keeps the user", async () => {
    const { commands } = fakeCommands({ authLogin: [ok("a@x.vn")], authProfile: [new Error("Not logged in")] });
    const store = createAuthStore(commands);
    await store.login("a@x.vn", "pw");
    await expect(store.refreshProfile()).rejects.toBe("Not logged in");
    expect(store.getState().user?.email).toBe("a@x.vn");
  });
});
