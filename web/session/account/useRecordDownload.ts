import { useCallback, useEffect, useRef, useState } from "react";
import type { SavedFile } from "../../platform";
import { downloadAndSave } from "../../settings/downloadAndSave";
import type { ExportFormat } from "../serviceApi";

export type DownloadNotice = { kind: "downloading" } | { kind: "failed" } | { kind: "succeeded"; file: SavedFile };

const SUCCESS_NOTICE_MS = 10000;

/** Downloads a record's file again; the notice of the last download, a success for 10 s. */
export function useRecordDownload() {
  const [notice, setNotice] = useState<DownloadNotice | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      // A download in flight finishes unseen; its file is still saved.
      shown.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  // One timer for the notice shown: each new notice cancels it, so it only ever drops its own success.
  const show = useCallback((next: DownloadNotice) => {
    clearTimeout(timer.current);
    setNotice(next);
    if (next.kind === "succeeded") timer.current = setTimeout(() => setNotice(null), SUCCESS_NOTICE_MS);
  }, []);

  const download = useCallback(
    async (url: string, kind: ExportFormat) => {
      show({ kind: "downloading" });
      try {
        const file = await downloadAndSave(url, kind);
        if (shown.current) show({ kind: "succeeded", file });
      } catch {
        if (shown.current) show({ kind: "failed" });
      }
    },
    [show],
  );

  return { notice, download };
}
