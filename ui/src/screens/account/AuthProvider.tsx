import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { nativeAuthCommands, type AuthCommands, type AuthResult, type User } from "./authCommands";
import { createAuthStore } from "./authStore";

export type { User } from "./authCommands";

export interface AuthContextValue {
  user: User | null;
  isLoading: boolean;
  isLoggedIn: boolean;
  /** Why the session ended on its own, shown by the sign-in form. */
  notice: string | null;
  clearNotice: () => void;
  login: (email: string, password: string) => Promise<AuthResult>;
  register: (email: string, password: string) => Promise<AuthResult>;
  logout: () => Promise<void>;
  refreshProfile: () => Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within <AuthProvider>");
  return value;
}

export function AuthProvider({ children, commands = nativeAuthCommands }: { children: ReactNode; commands?: AuthCommands }) {
  const [store] = useState(() => createAuthStore(commands));
  const state = useSyncExternalStore(store.subscribe, store.getState);

  useEffect(() => {
    void store.restore();
  }, [store]);

  const value = useMemo<AuthContextValue>(
    () => ({
      user: state.user,
      isLoading: state.isLoading,
      isLoggedIn: state.user !== null,
      notice: state.notice,
      clearNotice: store.clearNotice,
      login: store.login,
      register: store.register,
      logout: store.logout,
      refreshProfile: store.refreshProfile,
    }),
    [state, store],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
