// Signing in and out, the initial check of the stored token, and the `auth-changed` broadcasts
// that keep every window's snapshot in step.
import { listen } from "../platform";
import { AUTH_CHANGED, broadcastAuthChanged, type AuthChangedPayload } from "./authChanged";
import {
  authSnapshotChanges,
  getAuthSnapshot,
  setAuthSnapshot,
  signedInSnapshot,
  signedOutSnapshot,
  type AuthSnapshot,
} from "./authSnapshot";
import { apiPaths } from "./serviceApi";
import { authedFetch } from "./serviceClient";
import { deleteTokens, readSessionToken, saveTokens } from "./tokenStorage";
import { setUsageUserId, track } from "./usageEvents";

export { broadcastAuthChanged } from "./authChanged";

let checkInFlight: Promise<void> | undefined;

// A credential store that cannot be read is tried again a few times (it may come up after the
// program, as at login); after that the page goes on signed out, the stored tokens untouched,
// rather than waiting for ever on a system that has no such store.
export const tokenReadAttempts = 3;
export const tokenReadRetryMs = 1000;
// How long the page waits for those reads in all. A store that does not answer (a service that
// hangs, an unlock prompt) leaves the page signed out meanwhile; its late answer still signs in.
export const tokenReadLimitMs = 4000;

async function readStoredToken(): Promise<string | null> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await readSessionToken();
    } catch (error) {
      if (attempt >= tokenReadAttempts) throw error;
      await new Promise((resolve) => setTimeout(resolve, tokenReadRetryMs));
    }
  }
}

const readTooLong = Symbol("the credential store has not answered");

function readLimit(): { expired: Promise<typeof readTooLong>; cancel: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<typeof readTooLong>((resolve) => {
    timer = setTimeout(() => resolve(readTooLong), tokenReadLimitMs);
  });
  return { expired, cancel: () => clearTimeout(timer) };
}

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

/** The session a stored token gives: signed in when the service takes it, else signed out. */
async function sessionOfStoredToken(stored: string | null): Promise<AuthSnapshot> {
  // A refused token was already deleted by `clearAuth`; after a network failure the tokens stay.
  if (!stored || !(await validateToken(stored))) return signedOutSnapshot;
  // A renewal during the validation stored a new token: that one is current.
  const current = await readSessionToken().catch(() => stored);
  return signedInSnapshot(current || stored);
}

// The check's outcome never overrides a change made while it ran (a sign-in, a broadcast): that
// change is newer than the token the check read.
async function checkStoredToken(): Promise<void> {
  let changes = authSnapshotChanges();
  const untouched = () => authSnapshotChanges() === changes;
  const reading = readStoredToken();
  const limit = readLimit();
  const first = await Promise.race([reading.catch(() => null), limit.expired]);
  limit.cancel();
  if (first !== readTooLong) {
    const outcome = await sessionOfStoredToken(first);
    if (untouched()) setAuthSnapshot(outcome);
    return;
  }
  if (!untouched()) return;
  setAuthSnapshot(signedOutSnapshot);
  changes = authSnapshotChanges();
  void reading.then(
    async (stored) => {
      if (!stored || !untouched()) return;
      const late = await sessionOfStoredToken(stored);
      if (late.isLoggedIn && untouched()) setAuthSnapshot(late);
    },
    () => undefined,
  );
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
