import type { AuthCommands, AuthResult, User } from "./authCommands";

export interface AuthState {
  user: User | null;
  isLoading: boolean;
  /** Why the session ended on its own (for example "Session expired. Please login again."). */
  notice: string | null;
}

function signedInUser(result: AuthResult | null | undefined): User | null {
  return result?.success === true && result.user ? result.user : null;
}

/** A profile answer that tells the session is over: refused with an error code. */
function endedSession(result: AuthResult | null | undefined): string | null {
  return result && !signedInUser(result) && result.error ? result.message || result.error : null;
}

/**
 * The signed-in account, in memory only. Every sign-in, registration and
 * sign-out starts a new session epoch; a profile answer that arrives after
 * the epoch it was asked in has ended is dropped, so a late answer can never
 * bring a signed-out (or replaced) user back.
 *
 * A profile answer that says the session is over (an expired session, whose
 * stored tokens the native side has already removed) signs the user out and
 * keeps the reason as the notice, also when it answers the start-up check:
 * showing a user whose session no longer exists would be wrong. Failures to
 * reach the service sign nobody out.
 */
export function createAuthStore(commands: AuthCommands) {
  let state: AuthState = { user: null, isLoading: true, notice: null };
  let epoch = 0;
  const listeners = new Set<() => void>();

  const set = (next: Partial<AuthState>) => {
    state = { ...state, ...next };
    listeners.forEach((listener) => listener());
  };

  const startEpoch = () => ++epoch;

  /** Applies a profile answer asked in the current epoch. */
  const adoptProfile = (result: AuthResult) => {
    const fresh = signedInUser(result);
    const ended = endedSession(result);
    if (fresh) set({ user: fresh });
    else if (ended) {
      startEpoch();
      set({ user: null, notice: ended });
    }
  };

  async function signIn(call: Promise<AuthResult>): Promise<AuthResult> {
    const result = await call;
    const user = signedInUser(result);
    if (user) {
      startEpoch();
      set({ user, notice: null });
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
            if (asked === epoch) adoptProfile(result);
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
      set({ user: null, notice: null });
    },

    clearNotice() {
      if (state.notice !== null) set({ notice: null });
    },

    async refreshProfile(): Promise<void> {
      const asked = epoch;
      const result = await commands.authProfile();
      if (asked === epoch) adoptProfile(result);
    },
  };
}

export type AuthStore = ReturnType<typeof createAuthStore>;
