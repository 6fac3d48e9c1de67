// What the inline preview can tell about a PDF from its bytes alone.

// Base64 text of about 1 KiB and 2 KiB: whole groups of four letters.
const HEAD_LETTERS = 1368;
const TAIL_LETTERS = 2732;

/**
 * Whether the file (as standard base64 text) begins as a PDF and still has
 * its end-of-file mark near its end. The web view's viewer shows a file
 * without them (cut short, or no PDF at all) as an empty "0 of 0" box, so
 * such a file gets the preview's notice instead.
 */
export function looksLikeWholePdf(base64: string): boolean {
  try {
    const head = atob(base64.slice(0, HEAD_LETTERS));
    const tail = atob(base64.length > TAIL_LETTERS ? base64.slice(-TAIL_LETTERS) : base64);
    return head.includes("%PDF-") && tail.includes("%%EOF");
  } catch {
    return false; // not base64 at all
  }
}

/** The bytes of standard base64 text as a Blob of the given type. */
export function base64Blob(base64: string, type: string): Blob {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let index = 0; index < text.length; index++) bytes[index] = text.charCodeAt(index);
  return new Blob([bytes], { type });
}
