import { useCallback, useState } from "react";
import { aiDisplayName } from "./aiDisplayName";
import { availableModes, composeConversation, type ConversationMode } from "./conversation";
import { preparePreview } from "./preview";
import { useParsedLink } from "./useParsedLink";

const isBlank = (text: string) => text.trim() === "";

export interface PanelContentInput {
  content: string;
  kind: string | null;
  token: string;
  clearAuth: () => unknown;
}

/**
 * What the panel shows and converts: the detected item, its parsed conversation in the chosen mode,
 * or the text typed by hand. New content ends parsing and manual editing in the same render, so
 * no extraction is ever requested for content that was not enabled.
 */
export function usePanelContent({ content, kind, token, clearAuth }: PanelContentInput) {
  const [parseEnabled, setParseEnabled] = useState(false);
  const [selectedMode, setSelectedMode] = useState<ConversationMode>("assistantOnly");
  const [manualMode, setManualMode] = useState(false);
  const [manualText, setManualText] = useState("");
  const [seen, setSeen] = useState({ content, kind });

  let enabled = parseEnabled;
  let editing = manualMode;
  let typed = manualText;
  if (seen.content !== content || seen.kind !== kind) {
    setSeen({ content, kind });
    setParseEnabled(false);
    setManualMode(false);
    setManualText("");
    // This render already sees the reset: React re-renders before committing it.
    enabled = false;
    editing = false;
    typed = "";
  }

  const isLink = kind === "link";
  const parse = useParsedLink(content, isLink, token, clearAuth, enabled);
  // Only a parse that succeeded gives text: while the link loads, failed or waits for a sign-in,
  // the segments of an earlier link are nothing to show, edit or convert.
  const parsed = isLink && parse.status === "success";
  const segments = parsed ? parse.segments : [];
  const modes = availableModes(segments);
  const effectiveMode = modes.includes(selectedMode) ? selectedMode : "assistantOnly";
  const aiName = aiDisplayName(parse.platform);
  const composedText = segments.length > 0 ? composeConversation(segments, effectiveMode, aiName) : parse.markdown;
  const baseText = isLink ? (parsed ? composedText : "") : content;
  const answer = editing || !isBlank(typed) ? typed : baseText;
  const convertible = editing ? !isBlank(typed) : isLink ? parsed && answer !== "" : content !== "";
  // A link that could not be parsed can still be pasted by hand.
  const parseEnded = isLink && (parse.status === "error" || parse.status === "needsSignIn");
  const canEditByHand = answer !== "" || parseEnded;

  const enableParse = useCallback(() => setParseEnabled(true), []);

  const selectMode = (mode: ConversationMode) => {
    setSelectedMode(mode);
    if (editing || !isBlank(typed)) setManualText(composeConversation(segments, mode, aiName));
  };

  const enterManual = () => {
    setManualText(answer);
    setManualMode(true);
    // A text pasted by hand is previewed next.
    void preparePreview();
  };
  const leaveManual = () => setManualMode(false);

  return {
    isLink,
    parse,
    parseEnabled: enabled,
    enableParse,
    modes,
    effectiveMode,
    answer,
    convertible,
    canEditByHand,
    manualMode: editing,
    manualText: typed,
    setManualText,
    selectMode,
    enterManual,
    leaveManual,
  };
}
