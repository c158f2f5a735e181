import { authedFetch } from "../session";

/** The conversation behind a share link, as the service extracted it. */
export interface ParsedLink {
  markdown: string;
  platform?: string;
  /** Raw segments: normalised by the caller. */
  segments?: unknown;
}

export type ExtractOutcome =
  | { ok: true; data: ParsedLink }
  | { ok: false; message: string }
  /** Refused for want of a session (401 that no renewal cured): signing in parses it. */
  | { ok: false; needsSignIn: true };

export const parseFailedMessage = "解析失败，请稍后重试";

/**
 * Asks the service for the conversation behind `url`. A refusal is an outcome; a network failure
 * or an answer that is not JSON rejects, and the caller decides what that shows.
 */
export async function extractConversation(url: string, token: string, onAuthFail: () => unknown): Promise<ExtractOutcome> {
  const response = await authedFetch(
    "/v11/extract-url",
    { method: "POST", body: JSON.stringify({ url }) },
    token,
    onAuthFail,
  );
  if (response.status === 401) return { ok: false, needsSignIn: true };
  if (!response.ok) return { ok: false, message: parseFailedMessage };
  const answer = JSON.parse(await response.text()) as { success?: unknown; message?: unknown; data?: unknown } | null;
  const data = answer?.data as Partial<ParsedLink> | null | undefined;
  if (answer?.success === true && typeof data?.markdown === "string" && data.markdown !== "") {
    return { ok: true, data: data as ParsedLink };
  }
  const message = answer?.message;
  return { ok: false, message: message === undefined || message === null ? parseFailedMessage : String(message) };
}
