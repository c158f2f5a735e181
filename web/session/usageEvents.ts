// Usage events posted to the service, without authorization and without waiting for an answer.
// A plain sender of the event name and its properties; every failure is swallowed.
import { fetch, serviceOrigin } from "../platform";

export async function track(event: string, properties: Record<string, unknown> = {}): Promise<void> {
  try {
    await fetch(`${serviceOrigin}/v11/log`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ event, platform: 5, user_id: 0, session_id: "", properties }),
    });
  } catch {
    // a usage event never changes what the user sees
  }
}
