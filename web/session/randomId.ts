/**
 * A version-4 UUID; where the web view offers no UUID source, the time in milliseconds, "_" and
 * eight base-36 characters of a random fraction.
 */
export function randomId(): string {
  if (typeof globalThis.crypto?.randomUUID === "function") return globalThis.crypto.randomUUID();
  return `${Date.now()}_${Math.random().toString(36).slice(2, 10).padEnd(8, "0")}`;
}
