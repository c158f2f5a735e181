// The page's one opening of "settings.json" and the push of the clipboard switches to the native core.
import { invoke, loadStore, type Store } from "../platform";
import { SETTINGS_FILE, defaultSettings, settingKeys, settingsFromStored, type StoredSettings } from "./storedSettings";

// Shared by every user on the page, whether it is still pending, has succeeded or has failed.
let opening: Promise<Store> | undefined;

function settingsStore(): Promise<Store> {
  opening ??= loadStore(SETTINGS_FILE, { autoSave: false, defaults: { ...defaultSettings } });
  return opening;
}

export async function readSettings(): Promise<StoredSettings> {
  const store = await settingsStore();
  const values = await Promise.all(settingKeys.map((key) => store.get(key)));
  return settingsFromStored(Object.fromEntries(settingKeys.map((key, i) => [key, values[i]])));
}

/** Writes one setting and saves the file at once. */
export async function writeSetting<K extends keyof StoredSettings>(key: K, value: StoredSettings[K]): Promise<void> {
  const store = await settingsStore();
  await store.set(key, value);
  await store.save();
}

/** Hands the two clipboard switches to the native watcher. */
export function pushAppSettings({ clipboardListening, floatNotify }: StoredSettings): Promise<null> {
  return invoke("set_app_settings", { settings: { clipboardListening, floatNotify } });
}
