import { useLayoutEffect, useRef, useState } from "react";
import { track } from "../session";
import { normalizeSegments, type ConversationSegment } from "./conversation";
import { extractConversation, parseFailedMessage } from "./extractConversation";
import { preparePreview } from "./preview";

/** "needsSignIn": the service refused the link for want of a session; a sign-in parses it again. */
export type ParseStatus = "idle" | "loading" | "success" | "error" | "needsSignIn";

export interface ParsedLinkState {
  status: ParseStatus;
  markdown: string;
  platform: string;
  segments: ConversationSegment[];
  error: string | null;
}

const idleState: ParsedLinkState = { status: "idle", markdown: "", platform: "", segments: [], error: null };

/**
 * The parsed conversation of the current share link while `enabled`. Runs again on every change of
 * its inputs; the answer of a run that is no longer current is dropped, usage event included.
 */
export function useParsedLink(
  url: string,
  isLink: boolean,
  token: string,
  clearAuth: () => unknown,
  enabled: boolean,
): ParsedLinkState {
  const [state, setState] = useState<ParsedLinkState>(idleState);
  // Read at the moment of the request: a new callback identity alone is no reason to parse again.
  const onAuthFail = useRef(clearAuth);
  onAuthFail.current = clearAuth;

  // Before paint, so an enabled link never shows a frame of its previous state.
  useLayoutEffect(() => {
    if (!isLink || !url || !enabled) {
      setState(idleState);
      return;
    }
    let current = true;
    // The platform and segments of the last answer stay until a new answer replaces them.
    setState((previous) => ({ ...previous, status: "loading", markdown: "", error: null }));
    // The answer comes with a preview: its workers start meanwhile.
    void preparePreview();
    extractConversation(url, token, () => onAuthFail.current()).then(
      (outcome) => {
        if (!current) return;
        if (outcome.ok) {
          const platform = outcome.data.platform ?? "";
          setState({
            status: "success",
            markdown: outcome.data.markdown,
            platform,
            segments: normalizeSegments(outcome.data.segments),
            error: null,
          });
          void track("desktop_parse_link", { ok: true, platform: outcome.data.platform });
        } else {
          if ("needsSignIn" in outcome) setState((previous) => ({ ...previous, status: "needsSignIn", error: null }));
          else setState((previous) => ({ ...previous, status: "error", error: outcome.message }));
          void track("desktop_parse_link", { ok: false });
        }
      },
      () => {
        if (!current) return;
        setState((previous) => ({ ...previous, status: "error", error: parseFailedMessage }));
      },
    );
    return () => {
      current = false;
    };
  }, [url, isLink, token, enabled]);

  return state;
}
