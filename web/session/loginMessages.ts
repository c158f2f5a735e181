// The login page's window messages, read into what the overlay does with them.
import { pagePaths } from "./serviceApi";

export const LOGIN_FRAME_MIN_HEIGHT = 420;
export const LOGIN_FRAME_MAX_HEIGHT = 560;

export type LoginPageAction =
  | { kind: "height"; height: number }
  | { kind: "success"; token: string; refreshToken: string }
  | { kind: "close" };

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null;

export function loginPageUrl(origin: string, deviceId: string): string {
  const query = [
    ["embed", "1"],
    ["source", "desktop"],
    ["device_id", deviceId],
  ]
    .map(([key, value]) => `${key}=${encodeURIComponent(value)}`)
    .join("&");
  return `${origin}${pagePaths.login}?${query}`;
}

function heightAction(height: unknown): LoginPageAction | null {
  const value = typeof height === "number" || typeof height === "string" ? Number(height) : Number.NaN;
  if (!(value > 0)) return null;
  return { kind: "height", height: Math.min(LOGIN_FRAME_MAX_HEIGHT, Math.max(LOGIN_FRAME_MIN_HEIGHT, value)) };
}

function successAction(message: Json): LoginPageAction | null {
  const record = message.data !== undefined ? message.data : message;
  if (!isObject(record)) return null;
  const token = record.access_token !== undefined ? record.access_token : record.token;
  if (typeof token !== "string" || token === "") return null;
  const refreshToken = typeof record.refresh_token === "string" ? record.refresh_token : "";
  return { kind: "success", token, refreshToken };
}

/** What a window message asks for; null for anything not from `serviceOrigin` or not understood. */
export function readLoginMessage(origin: string, message: unknown, serviceOrigin: string): LoginPageAction | null {
  if (origin !== serviceOrigin || !isObject(message)) return null;
  switch (message.type) {
    case "login_content_height":
      return heightAction(message.height);
    case "login_success":
    case "login-success":
    case "velmo-login-success":
      return successAction(message);
    case "login_close":
    case "login-modal-closed":
      return { kind: "close" };
    default:
      return null;
  }
}
