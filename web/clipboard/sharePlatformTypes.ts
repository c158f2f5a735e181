/** One AI chat service: the host of its share links, its platform id and its display name. */
export type SharePlatform = { host: string; platform: string; name: string };

/** A list the service may replace the current one with: non-empty, every row with three texts. */
export function isValidPlatformList(value: unknown): value is SharePlatform[] {
  return (
    Array.isArray(value) &&
    value.length > 0 &&
    value.every(
      (row) =>
        typeof row === "object" &&
        row !== null &&
        typeof row.host === "string" &&
        typeof row.platform === "string" &&
        typeof row.name === "string",
    )
  );
}
