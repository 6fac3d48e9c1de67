import { createContext, useContext, type ReactNode } from "react";

// The signed-in account. Until sign-in is available nobody is signed in.

export interface User {
  id: string;
  email: string;
  emailVerified: boolean;
  authProvider: string | null;
  displayName: string | null;
  avatar: string | null;
  createdAt: string | null;
}

export interface AuthContextValue {
  user: User | null;
  isLoggedIn: boolean;
}

const signedOut: AuthContextValue = { user: null, isLoggedIn: false };

const AuthContext = createContext<AuthContextValue>(signedOut);

export function useAuth(): AuthContextValue {
  return useContext(AuthContext);
}

export function AuthProvider({ children }: { children: ReactNode }) {
  return <AuthContext.Provider value={signedOut}>{children}</AuthContext.Provider>;
}
