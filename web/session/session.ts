// Signing in and out, the initial check of the stored token, and the `auth-changed` broadcasts
// that keep every window's snapshot in step.
import { listen } from "../platform";
import { AUTH_CHANGED, broadcastAuthChanged, type AuthChangedPayload } from "./authChanged";
import { getAuthSnapshot, setAuthSnapshot, signedInSnapshot, signedOutSnapshot } from "./authSnapshot";
import { apiPaths } from "./serviceApi";
import { authedFetch } from "./serviceClient";
import { deleteTokens, readSessionToken, saveTokens } from "./tokenStorage";
import { setUsageUserId, track } from "./usageEvents";

export { broadcastAuthChanged } from "./authChanged";

let checkInFlight: Promise<void> | undefined;
let listenerStarted = false;

/** Ends the session: the stored tokens, the usage user id, this window and then the others. */
export async function clearAuth(): Promise<void> {
  await deleteTokens();
  setUsageUserId(0);
  setAuthSnapshot(signedOutSnapshot);
  await broadcastAuthChanged("");
}

/** Starts a session from the login page's tokens. */
export async function handleLoginSuccess(token: string, refreshToken: string): Promise<void> {
  await saveTokens(token, refreshToken);
  setAuthSnapshot(signedInSnapshot(token));
  await broadcastAuthChanged(token);
  void track("desktop_login");
  // Learns the user id; a refused token ends the session through `clearAuth`.
  void validateToken(token);
}

/** Whether the service accepts the token; learns the usage user id on the way. */
export async function validateToken(token: string): Promise<boolean> {
  if (!token) return false;
  let answer;
  try {
    answer = await authedFetch(apiPaths.getUserInfo, { method: "GET" }, token, clearAuth);
  } catch {
    return false;
  }
  if (!answer.ok) return false;
  try {
    const json = (await answer.json()) as { data?: { id?: unknown } } | null;
    const raw = json?.data?.id;
    const id = typeof raw === "number" || typeof raw === "string" ? Number(raw) : Number.NaN;
    if (Number.isFinite(id) && id > 0) setUsageUserId(id);
  } catch {
    // an ok status is enough
  }
  return true;
}

async function checkStoredToken(): Promise<void> {
  let stored: string | null;
  try {
    stored = await readSessionToken();
  } catch {
    return; // still checking: the next user of the session tries again
  }
  if (!stored) {
    setAuthSnapshot(signedOutSnapshot);
    return;
  }
  if (!(await validateToken(stored))) {
    // A refused token was already deleted by `clearAuth`; after a network failure the tokens stay.
    setAuthSnapshot(signedOutSnapshot);
    return;
  }
  // A renewal during the validation stored a new token: that one is current.
  const current = await readSessionToken().catch(() => stored);
  setAuthSnapshot(signedInSnapshot(current || stored));
}

/** The one check of the stored token per page; later callers share it. */
export async function runInitialCheck(): Promise<void> {
  if (!getAuthSnapshot().isChecking) return;
  if (checkInFlight) return checkInFlight;
  checkInFlight = checkStoredToken();
  try {
    await checkInFlight;
  } finally {
    checkInFlight = undefined;
  }
}

/** A sign-in, refresh or sign-out in any window, this one included. */
export function applyAuthChanged(token: string): void {
  const current = getAuthSnapshot();
  if (token) {
    if (current.isLoggedIn && current.token === token) return;
    setAuthSnapshot(signedInSnapshot(token));
  } else {
    if (!current.isLoggedIn && current.token === "") return;
    setAuthSnapshot(signedOutSnapshot);
  }
}

/** Listens for `auth-changed`, once per page. */
export function startAuthListener(): void {
  if (listenerStarted) return;
  listenerStarted = true;
  listen<Partial<AuthChangedPayload> | null>(AUTH_CHANGED, (payload) => {
    applyAuthChanged(typeof payload?.token === "string" ? payload.token : "");
  }).catch(() => undefined);
}
