import type { AuthCommands, AuthResult, User } from "./authCommands";

export interface AuthState {
  user: User | null;
  isLoading: boolean;
}

function signedInUser(result: AuthResult | null | undefined): User | null {
  return result?.success === true && result.user ? result.user : null;
}

/**
 * The signed-in account, in memory only. Every sign-in, registration and
 * sign-out starts a new session epoch; a profile answer that arrives after
 * the epoch it was asked in has ended is dropped, so a late answer can never
 * bring a signed-out (or replaced) user back.
 */
export function createAuthStore(commands: AuthCommands) {
  let state: AuthState = { user: null, isLoading: true };
  let epoch = 0;
  const listeners = new Set<() => void>();

  const set = (next: Partial<AuthState>) => {
    state = { ...state, ...next };
    listeners.forEach((listener) => listener());
  };

  const startEpoch = () => ++epoch;

  async function signIn(call: Promise<AuthResult>): Promise<AuthResult> {
    const result = await call;
    const user = signedInUser(result);
    if (user) {
      startEpoch();
      set({ user });
    }
    return result;
  }

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    /** Start-up: the saved user at once, then its fresh record in the background. */
    async restore(): Promise<void> {
      const asked = epoch;
      let saved: User | null = null;
      try {
        saved = signedInUser(await commands.authGetSavedUser());
      } catch {
        // nobody signed in
      }
      if (saved && asked === epoch) {
        set({ user: saved, isLoading: false });
        commands.authProfile().then(
          (result) => {
            const fresh = signedInUser(result);
            if (fresh && asked === epoch) set({ user: fresh });
          },
          () => {},
        );
      } else {
        set({ isLoading: false });
      }
    },

    login: (email: string, password: string) => signIn(commands.authLogin(email, password)),
    register: (email: string, password: string) => signIn(commands.authRegister(email, password)),

    async logout(): Promise<void> {
      await commands.authLogout();
      startEpoch();
      set({ user: null });
    },

    async refreshProfile(): Promise<void> {
      const asked = epoch;
      const result = await commands.authProfile();
      if (asked !== epoch) return;
      const fresh = signedInUser(result);
      if (fresh) set({ user: fresh });
      else if (result?.error) set({ user: null });
    },
  };
}

export type AuthStore = ReturnType<typeof createAuthStore>;
