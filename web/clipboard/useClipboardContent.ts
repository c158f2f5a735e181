// The page's view of the native clipboard watcher: the latest detected item that this page accepts.
import { useCallback, useEffect, useState } from "react";
import { invoke, listen, type ClipboardEntry, type UnlistenFn } from "../platform";
import { track } from "../session/usageEvents";
import { looksLikeMarkdown } from "./looksLikeMarkdown";
import { extractShareLink } from "./sharePlatforms";

export { looksLikeMarkdown };

/** Fixed when the script loads: only the panel page reports detections as usage events. */
export const isConvertPanelWindow: boolean =
  typeof window !== "undefined" && window.location.hash === "#/convert-panel";

export type ClipboardContent = {
  /** The accepted item: the share link alone, or the whole text. */
  content: string;
  kind: string | null;
  /** An item was accepted and not yet acknowledged with `clearNew`. */
  hasNew: boolean;
  /** The initial `get_latest_clipboard` has finished, with or without an item. */
  isReady: boolean;
  /** How many detected items this page has rejected, so a page can tell that one was judged. */
  rejectedCount: number;
  clearNew: () => void;
};

type Accepted = { content: string; kind: string };

/** What this page takes of a detected entry, or null when its own rules reject it. */
function judge(entry: ClipboardEntry): Accepted | null {
  if (typeof entry?.content !== "string") return null;
  if (entry.kind === "link") {
    const link = extractShareLink(entry.content);
    return link === null ? null : { content: link, kind: "link" };
  }
  return looksLikeMarkdown(entry.content) ? { content: entry.content, kind: entry.kind } : null;
}

type HookState = Omit<ClipboardContent, "isReady" | "clearNew">;

export function useClipboardContent(): ClipboardContent {
  const [state, setState] = useState<HookState>({ content: "", kind: null, hasNew: false, rejectedCount: 0 });
  const [isReady, setIsReady] = useState(false);

  const clearNew = useCallback(() => setState((s) => (s.hasNew ? { ...s, hasNew: false } : s)), []);

  useEffect(() => {
    let mounted = true;
    let unlisten: UnlistenFn | undefined;

    const accept = (entry: ClipboardEntry, fromEvent: boolean) => {
      const accepted = judge(entry);
      if (accepted === null) {
        setState((s) => ({ ...s, rejectedCount: s.rejectedCount + 1 }));
        return;
      }
      setState((s) =>
        s.hasNew && s.content === accepted.content && s.kind === accepted.kind ? s : { ...s, ...accepted, hasNew: true },
      );
      if (fromEvent && isConvertPanelWindow) track("desktop_clipboard_detected", { kind: entry.kind });
    };

    invoke("get_latest_clipboard")
      .then((entry) => {
        if (mounted && entry) accept(entry, false);
      })
      .catch(() => undefined)
      .finally(() => {
        if (mounted) setIsReady(true);
      });

    listen<ClipboardEntry>("clipboard-detected", (entry) => {
      if (mounted) accept(entry, true);
    }).then(
      (remove) => {
        if (mounted) unlisten = remove;
        else remove();
      },
      () => undefined,
    );

    return () => {
      mounted = false;
      unlisten?.();
    };
  }, []);

  return { ...state, isReady, clearNew };
}
