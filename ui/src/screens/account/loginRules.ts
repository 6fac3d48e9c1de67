import type { TextKey } from "../../i18n/tables/en";
import type { AuthResult } from "./authCommands";

export type LoginMode = "login" | "register";

export const GENERIC_ERROR = "An error occurred.";
export const CONNECTION_ERROR = "Connection error.";

/** The text key of a form that must not be sent, or null when it may. Texts are not trimmed. */
export function formProblem(mode: LoginMode, email: string, password: string, confirmation: string): TextKey | null {
  if (email === "" || password === "") return "auth_error_required";
  if (mode === "register" && password !== confirmation) return "auth_error_mismatch";
  return null;
}

/** What a refused request shows: the service's message, else its error code, else the generic text. */
export function refusalText(result: AuthResult): string {
  return result.message || result.error || GENERIC_ERROR;
}

/** What a rejected call shows: its text, else the error's message, else the connection text. */
export function rejectionText(rejection: unknown): string {
  if (typeof rejection === "string") return rejection;
  const message = (rejection as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : CONNECTION_ERROR;
}
