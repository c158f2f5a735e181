// Temporary stand-in until the clipboard module is merged: the names the panel uses, minimally.
import { useEffect, useState } from "react";
import { invoke, listen, type ClipboardEntry } from "../platform";

const platforms = [
  { host: "chat.deepseek.com", platform: "deepseek", name: "DeepSeek" },
  { host: "www.kimi.com", platform: "kimi", name: "Kimi" },
];

export function findPlatformById(id: string) {
  return id ? platforms.find((p) => p.platform === id) : undefined;
}

export function sharePlatformNames(): string[] {
  return [...new Set(platforms.map((p) => p.name))];
}

export async function refreshSharePlatforms(): Promise<void> {}

export function useClipboardContent() {
  const [entry, setEntry] = useState<ClipboardEntry | null>(null);
  useEffect(() => {
    void invoke("get_latest_clipboard").then((e) => e && setEntry(e), () => undefined);
    const unlisten = listen<ClipboardEntry>("clipboard-detected", setEntry);
    return () => void unlisten.then((u) => u(), () => undefined);
  }, []);
  return { content: entry?.content ?? "", kind: entry?.kind ?? null, hasNew: false, isReady: true, clearNew: () => {} };
}
