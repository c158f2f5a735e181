import { useEffect } from "react";
import type { SavedFile } from "../platform";

/** How long the result card stays after a save. */
export const resultCardMs = 60000;

/** Drops the result card 60 s after each save; a new result restarts the wait, its loss cancels it. */
export function useResultTimer(result: SavedFile | null, clearResult: () => void) {
  useEffect(() => {
    if (!result) return;
    const timer = setTimeout(clearResult, resultCardMs);
    return () => clearTimeout(timer);
  }, [result, clearResult]);
}
