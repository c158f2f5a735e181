// The user's settings as "settings.json" holds them, and the rules that turn a stored value into
// a usable one.

export const SETTINGS_FILE = "settings.json";

export type StoredSettings = {
  clipboardListening: boolean;
  floatNotify: boolean;
  autostart: boolean;
  downloadDir: string | null;
};

export const defaultSettings: StoredSettings = Object.freeze({
  clipboardListening: true,
  floatNotify: true,
  autostart: false,
  downloadDir: null,
});

export type SettingKey = keyof StoredSettings;
export const settingKeys = Object.keys(defaultSettings) as SettingKey[];

/** A folder path, or null for a missing, blank or non-text one; a usable path is kept untrimmed. */
export function downloadDirOf(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

const switchOf = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);

/**
 * The settings from the stored values by key. A missing or null key reads as its default, and so
 * does a value of the wrong type, which would otherwise reach the switches and the native core.
 */
export function settingsFromStored(stored: Partial<Record<SettingKey, unknown>>): StoredSettings {
  return {
    clipboardListening: switchOf(stored.clipboardListening, defaultSettings.clipboardListening),
    floatNotify: switchOf(stored.floatNotify, defaultSettings.floatNotify),
    autostart: switchOf(stored.autostart, defaultSettings.autostart),
    downloadDir: downloadDirOf(stored.downloadDir),
  };
}
