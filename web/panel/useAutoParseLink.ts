import { useEffect } from "react";
import { listen } from "../platform";

/**
 * Enables parsing when the native core asks for it (`auto-parse-link`), provided the current item
 * is a share link. Subscribed again whenever `isLink` changes so the handler sees the current value.
 */
export function useAutoParseLink(isLink: boolean, enableParse: () => void) {
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    listen("auto-parse-link", () => {
      if (active && isLink) enableParse();
    }).then(
      (remove) => {
        if (active) unlisten = remove;
        else remove();
      },
      () => undefined,
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [isLink, enableParse]);
}
