import { invokeCommand } from "./bridge";

/** Opens a web, mail or telephone address with the system's default handler. */
export function openExternalUrl(url: string): Promise<void> {
  return invokeCommand<void>("plugin:opener|open_url", { url });
}
