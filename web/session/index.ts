// Temporary stand-in until the session module is merged: the names the panel uses, minimally.
import { useCallback } from "react";
import { fetch, serviceOrigin } from "../platform";

export async function authedFetch(
  path: string,
  init: { method: string; body?: string; headers?: Record<string, string> },
  token: string,
  _onAuthFail: () => unknown,
) {
  return fetch(serviceOrigin + path, {
    method: init.method,
    body: init.body,
    headers: { "Content-Type": "application/json", ...init.headers, Authorization: "Bearer " + token },
  });
}

export { track } from "./usageEvents";

export async function trackInstallAndDailyActive(): Promise<void> {}

export function useAuth() {
  const clearAuth = useCallback(async () => undefined, []);
  const handleLoginSuccess = useCallback(async (_token: string, _refresh: string) => undefined, []);
  return { token: "", isLoggedIn: false, isChecking: false, clearAuth, handleLoginSuccess };
}

export async function fetchLoginToken(token: string, onAuthFail: () => unknown): Promise<string | null> {
  const answer = await authedFetch("/v11/get-login-token", { method: "POST", body: JSON.stringify({ source: "desktop" }) }, token, onAuthFail);
  if (!answer.ok) return null;
  const json = JSON.parse(await answer.text()) as { success?: unknown; data?: { login_token?: unknown } } | null;
  const loginToken = json?.success ? json.data?.login_token : null;
  return typeof loginToken === "string" && loginToken !== "" ? loginToken : null;
}
