import { emit } from "../platform";

export const AUTH_CHANGED = "auth-changed";

export type AuthChangedPayload = { token: string };

/** Tells every window, this one included, the session's new access token (empty: signed out). */
export async function broadcastAuthChanged(token: string): Promise<void> {
  try {
    await emit(AUTH_CHANGED, { token } satisfies AuthChangedPayload);
  } catch {
    // a window that misses it keeps its own session; nothing to show here
  }
}
