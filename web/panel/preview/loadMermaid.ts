import type { Mermaid } from "mermaid";

let pending: Promise<Mermaid> | null = null;

/**
 * The diagram library, fetched on first use as chunks of its own and shared afterwards. A failed
 * fetch is forgotten so that a later diagram tries again.
 */
export function loadMermaid(): Promise<Mermaid> {
  pending ??= import("mermaid").then(
    (module) => module.default,
    (error: unknown) => {
      pending = null;
      throw error;
    },
  );
  return pending;
}
