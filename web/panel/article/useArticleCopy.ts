import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { buildArticleHtml } from "./buildArticleHtml";
import { writeArticleClipboard } from "./writeArticleClipboard";

export type CopyStatus = "idle" | "copied" | "error";

export const copyStatusResetMs = 2000;

export interface ArticleCopy {
  copyStatus: CopyStatus;
  /** Click handler of the article-copy button: copies the preview shown inside the container. */
  copyAsArticleHtml: () => Promise<void>;
}

/** The article copy of the preview inside `previewContainer`, with the button's status. */
export function useArticleCopy(previewContainer: RefObject<HTMLElement | null>): ArticleCopy {
  const [copyStatus, setCopyStatus] = useState<CopyStatus>("idle");
  const resetTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (resetTimer.current !== null) clearTimeout(resetTimer.current);
      resetTimer.current = null;
    };
  }, []);

  const copyAsArticleHtml = useCallback(async () => {
    const preview = previewContainer.current?.querySelector(".md-preview");
    if (!preview) return;
    let outcome: CopyStatus;
    try {
      await writeArticleClipboard(buildArticleHtml(preview));
      outcome = "copied";
    } catch {
      outcome = "error";
    }
    if (!mounted.current) return;
    // Copies are not serialised: whichever ends last decides the status and owns the timer.
    setCopyStatus(outcome);
    if (resetTimer.current !== null) clearTimeout(resetTimer.current);
    resetTimer.current = setTimeout(() => {
      resetTimer.current = null;
      setCopyStatus("idle");
    }, copyStatusResetMs);
  }, [previewContainer]);

  return { copyStatus, copyAsArticleHtml };
}
