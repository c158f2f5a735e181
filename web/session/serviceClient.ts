// The front end's one road to the conversion service: requests with the session's bearer token,
// renewed once when the service answers 401.
import { fetch, serviceOrigin, type HttpResponse } from "../platform";
import { broadcastAuthChanged } from "./authChanged";
import { getDeviceId } from "./deviceId";
import { parseTokenPair } from "./parseTokenPair";
import { apiPaths } from "./serviceApi";
import { readRefreshToken, saveTokens } from "./tokenStorage";

export { serviceOrigin } from "../platform";
export { getDeviceId } from "./deviceId";
export { parseTokenPair } from "./parseTokenPair";
export { deleteTokens, readRefreshToken, readSessionToken, saveTokens } from "./tokenStorage";

export type AuthedRequestInit = {
  method: "GET" | "POST";
  /** A JSON text. */
  body?: string;
  headers?: Record<string, string>;
};

const JSON_HEADERS = { "Content-Type": "application/json" };

// Started, not awaited: the 401 answer goes back while the session is still being cleared.
function startAuthFail(onAuthFail: () => unknown): void {
  try {
    void Promise.resolve(onAuthFail()).catch(() => undefined);
  } catch {
    // a failing sign-out is its own caller's concern
  }
}

function requestHeaders(init: AuthedRequestInit, token: string): Headers {
  const headers = new Headers(JSON_HEADERS);
  for (const [name, value] of Object.entries(init.headers ?? {})) headers.set(name, value);
  headers.set("Authorization", `Bearer ${token}`);
  return headers;
}

function send(path: string, init: AuthedRequestInit, token: string): Promise<HttpResponse> {
  return fetch(serviceOrigin + path, { method: init.method, body: init.body, headers: requestHeaders(init, token) });
}

/**
 * A request to the service with the bearer `token`. On 401 the stored refresh token buys one new
 * pair and the request is sent once more; when no renewal is possible, `onAuthFail` ends the session.
 */
export async function authedFetch(
  path: string,
  init: AuthedRequestInit,
  token: string,
  onAuthFail: () => unknown,
): Promise<HttpResponse> {
  const first = await send(path, init, token);
  if (first.status !== 401) return first;

  const refreshToken = await readRefreshToken();
  if (!refreshToken) {
    startAuthFail(onAuthFail);
    return first;
  }
  const deviceId = await getDeviceId();
  const refreshed = await fetch(serviceOrigin + apiPaths.refreshToken, {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify({ token, refreshToken, deviceId }),
  });
  if (!refreshed.ok) {
    startAuthFail(onAuthFail);
    return first;
  }
  const pair = parseTokenPair(await refreshed.json());
  if (!pair) {
    startAuthFail(onAuthFail);
    return first;
  }
  await saveTokens(pair.token, pair.refreshToken);
  await broadcastAuthChanged(pair.token);
  // A second 401 goes to the caller as it is: one renewal per request.
  return send(path, init, pair.token);
}

/** A one-time login token for the service's pages, or none. */
export async function fetchLoginToken(token: string, onAuthFail: () => unknown): Promise<string | null> {
  const answer = await authedFetch(apiPaths.getLoginToken, { method: "POST", body: JSON.stringify({ source: "desktop" }) }, token, onAuthFail);
  if (!answer.ok) return null;
  const json = (await answer.json()) as { success?: unknown; data?: { login_token?: unknown } } | null;
  if (!json?.success) return null;
  const loginToken = json.data?.login_token;
  return typeof loginToken === "string" && loginToken !== "" ? loginToken : null;
}
