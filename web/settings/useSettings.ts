// The user's settings for one component: loaded at mount (start at login as the login item reports
// it), pushed to the native core, and changed through setters that write and push at once.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../platform";
import { pushAppSettings, readSettings, writeSetting } from "./settingsStore";
import { defaultSettings, downloadDirOf, type StoredSettings } from "./storedSettings";

const ignore = () => undefined;

async function loginItemState(fallback: boolean): Promise<boolean> {
  try {
    return await invoke("is_autostart_enabled");
  } catch {
    return fallback;
  }
}

export function useSettings() {
  const [settings, setSettings] = useState<StoredSettings>(defaultSettings);
  const [loading, setLoading] = useState(true);
  // "settings.json" could not be read or written: changes are shown and pushed but not kept.
  const [storeFailed, setStoreFailed] = useState(false);
  // The setters build on what was shown last, also between a change and its render.
  const latest = useRef(settings);

  const show = useCallback((next: StoredSettings) => {
    latest.current = next;
    setSettings(next);
  }, []);

  const write = useCallback(
    <K extends keyof StoredSettings>(key: K, value: StoredSettings[K]) =>
      writeSetting(key, value).catch(() => setStoreFailed(true)),
    [],
  );

  useEffect(() => {
    let removed = false;
    (async () => {
      try {
        const stored = await readSettings();
        const loaded = { ...stored, autostart: await loginItemState(stored.autostart) };
        if (!removed) show(loaded);
        await pushAppSettings(loaded).catch(ignore);
      } catch {
        // An unreadable store leaves the defaults shown and pushes nothing; the overlay says so.
        if (!removed) setStoreFailed(true);
      } finally {
        if (!removed) setLoading(false);
      }
    })();
    return () => {
      removed = true;
    };
  }, [show]);

  const setClipboardListening = useCallback(
    (value: boolean) => {
      const next = { ...latest.current, clipboardListening: value };
      show(next);
      void write("clipboardListening", value);
      void pushAppSettings(next).catch(ignore);
    },
    [show, write],
  );

  const setFloatNotify = useCallback(
    (value: boolean) => {
      const next = { ...latest.current, floatNotify: value };
      show(next);
      void write("floatNotify", value);
      void pushAppSettings(next).catch(ignore);
    },
    [show, write],
  );

  // The store follows the login item only once the login item has changed.
  const setAutostart = useCallback(
    (value: boolean) => {
      show({ ...latest.current, autostart: value });
      void invoke("set_autostart_enabled", { enabled: value }).then(() => write("autostart", value), ignore);
    },
    [show, write],
  );

  const setDownloadDir = useCallback(
    (value: string | null | undefined) => {
      const dir = downloadDirOf(value);
      show({ ...latest.current, downloadDir: dir });
      void write("downloadDir", dir);
    },
    [show, write],
  );

  return { settings, loading, storeFailed, setClipboardListening, setFloatNotify, setAutostart, setDownloadDir };
}
