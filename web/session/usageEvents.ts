// Usage events posted to the service's "/v11/log": never awaited by callers, never failing.
// A reduced version for the clipboard hook (no device identifier or user id yet); the session's own
// module replaces this file.
import { fetch, invoke, serviceOrigin } from "../platform";

const sessionId = `sess_${globalThis.crypto?.randomUUID?.() ?? `${Date.now()}_${Math.random().toString(36).slice(2, 10)}`}`;

function operatingSystem(): string {
  const agent = navigator.userAgent.toLowerCase();
  if (agent.includes("windows")) return "windows";
  return agent.includes("mac") ? "macos" : "";
}

/** Posts one usage event; every failure is swallowed. */
export async function track(event: string, properties: Record<string, unknown> = {}): Promise<void> {
  try {
    const appVersion = await invoke("get_app_version").catch(() => "");
    const body = {
      event,
      platform: 5,
      user_id: 0,
      session_id: sessionId,
      properties: { os: operatingSystem(), app_version: appVersion, ...properties },
    };
    await fetch(`${serviceOrigin}/v11/log`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch {
    // a usage event never reaches the user
  }
}
