// Usage events: one small JSON record per event, posted to the service without authorization and
// without waiting. Every failure is swallowed: nothing of it ever reaches the user.
import { fetch, invoke, serviceOrigin, Store } from "../platform";
import { getDeviceId } from "./deviceId";
import { randomId } from "./randomId";
import { apiPaths, type UsageEvent } from "./serviceApi";

/** Made when the page loads; not stored. */
export const usageSessionId = `sess_${randomId()}`;

let usageUserId = 0;
let appVersion: string | undefined;
let dailyReportStarted = false;

/** The signed-in user's id, or 0. */
export function setUsageUserId(id: number): void {
  usageUserId = Number.isFinite(id) && id > 0 ? id : 0;
}

export function getUsageUserId(): number {
  return usageUserId;
}

async function applicationVersion(): Promise<string> {
  if (appVersion !== undefined) return appVersion;
  let version: string;
  try {
    version = await invoke("get_app_version");
  } catch {
    version = "";
  }
  appVersion = version;
  return version;
}

export function operatingSystem(userAgent: string = navigator.userAgent): string {
  const agent = userAgent.toLowerCase();
  if (agent.includes("windows")) return "windows";
  if (agent.includes("mac")) return "macos";
  return "";
}

/** Posts one usage event; never fails. */
export async function track(event: string, properties: Record<string, unknown> = {}): Promise<void> {
  try {
    const [deviceId, version] = await Promise.all([getDeviceId(), applicationVersion()]);
    const body: UsageEvent = {
      event,
      platform: 5,
      user_id: usageUserId,
      session_id: usageSessionId,
      properties: { device_id: deviceId, os: operatingSystem(), app_version: version, ...properties },
    };
    await fetch(serviceOrigin + apiPaths.log, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch {
    // usage events never show
  }
}

/** "YYYY-MM-DD" of the local date. */
export function localDay(date: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** The installation and the day's first activity, decided from "track.json"; once per page. */
export async function trackInstallAndDailyActive(): Promise<void> {
  if (dailyReportStarted) return;
  dailyReportStarted = true;
  try {
    const file = await Store.load("track.json", { autoSave: false });
    if ((await file.get("installed")) !== true) {
      await file.set("installed", true);
      void track("desktop_install");
    }
    const today = localDay(new Date());
    if ((await file.get("last_active")) !== today) {
      await file.set("last_active", today);
      void track("desktop_active");
    }
    await file.save();
  } catch {
    // what was decided before the failure has been sent; nothing after it
  }
}
