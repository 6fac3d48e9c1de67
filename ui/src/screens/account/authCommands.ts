import { invokeCommand } from "../../services/bridge";

// The account commands of the native side. The session itself (tokens, the
// saved user) lives in the system's credential store, never in the page.

export interface User {
  id: string;
  email: string;
  emailVerified: boolean;
  authProvider: string | null;
  displayName: string | null;
  avatar: string | null;
  createdAt: string | null;
}

export interface AuthResult {
  success: boolean;
  user: User | null;
  message: string | null;
  error: string | null;
}

export interface AuthCommands {
  authRegister(email: string, password: string): Promise<AuthResult>;
  authLogin(email: string, password: string): Promise<AuthResult>;
  authLogout(): Promise<unknown>;
  authProfile(): Promise<AuthResult>;
  authGetSavedUser(): Promise<AuthResult>;
}

export const nativeAuthCommands: AuthCommands = {
  authRegister: (email, password) => invokeCommand<AuthResult>("auth_register", { email, password }),
  authLogin: (email, password) => invokeCommand<AuthResult>("auth_login", { email, password }),
  authLogout: () => invokeCommand("auth_logout", {}),
  authProfile: () => invokeCommand<AuthResult>("auth_profile", {}),
  authGetSavedUser: () => invokeCommand<AuthResult>("auth_get_saved_user", {}),
};
