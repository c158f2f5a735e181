import { useLayoutEffect } from "react";

export const PANEL_DRAWN_MARK = "velmo:panel-drawn";

/**
 * Marks, once, the frame that first draws the whole panel (not its loading line) on the page's
 * performance timeline, so a start-up measurement can read back when the user first saw it.
 */
export function usePanelDrawnMark(drawn: boolean): void {
  useLayoutEffect(() => {
    if (!drawn || performance.getEntriesByName(PANEL_DRAWN_MARK).length > 0) return;
    requestAnimationFrame(() => {
      if (performance.getEntriesByName(PANEL_DRAWN_MARK).length === 0) performance.mark(PANEL_DRAWN_MARK);
    });
  }, [drawn]);
}
