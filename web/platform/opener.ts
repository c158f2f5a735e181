import { invokeRaw } from "./bridge";

/** Hands an http, https, mailto or tel address to the system's default handler. */
export function openUrl(url: string): Promise<void> {
  return invokeRaw("opener|open_url", { url });
}
