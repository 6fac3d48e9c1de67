export const DEFAULT_ERROR = "An error occurred.";
export const SHORT_ERROR = "Error";

/** What a rejected command shows: its text as it is, else its message, else the fallback. */
export function errorText(rejection: unknown, fallback: string = DEFAULT_ERROR): string {
  if (typeof rejection === "string" && rejection !== "") return rejection;
  const message = (rejection as { message?: unknown } | null | undefined)?.message;
  return typeof message === "string" && message !== "" ? message : fallback;
}

/** A rejection written as text: a text as it is, anything else in its text form (the editor's rule). */
export function rejectionText(rejection: unknown): string {
  return typeof rejection === "string" ? rejection : String(rejection);
}
