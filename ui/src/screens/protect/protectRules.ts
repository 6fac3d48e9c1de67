export const MISSING_PASSWORD = "Please enter at least one password.";

/** Either password may be left empty, not both; blanks count as a password. */
export function lacksPassword(userPassword: string, ownerPassword: string): boolean {
  return userPassword === "" && ownerPassword === "";
}

export const DEFAULT_PERMISSIONS = { allowPrinting: true, allowCopying: false } as const;
