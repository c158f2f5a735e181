// The conversation of a parsed share link and the three ways of writing it out as Markdown.

export type SegmentType = "user" | "cot" | "assistant";

export interface ConversationSegment {
  type: SegmentType;
  content: string;
}

export type ConversationMode = "assistantOnly" | "fullConversation" | "withCot";

export const conversationModeLabels: Record<ConversationMode, string> = {
  assistantOnly: "仅AI回答",
  fullConversation: "完整对话",
  withCot: "含思维链",
};

const separator = "\n\n---\n\n";

/** The service's segment list as the panel uses it: every element kept, unknown types read as answers. */
export function normalizeSegments(raw: unknown): ConversationSegment[] {
  if (!Array.isArray(raw)) return [];
  return raw.map((element) => {
    const segment = (typeof element === "object" && element !== null ? element : {}) as Record<string, unknown>;
    const type: SegmentType = segment.type === "user" || segment.type === "cot" ? segment.type : "assistant";
    const content = segment.content ?? "";
    return { type, content: typeof content === "string" ? content : String(content) };
  });
}

/** The modes worth offering for these segments, in display order. */
export function availableModes(segments: readonly ConversationSegment[]): ConversationMode[] {
  const modes: ConversationMode[] = ["assistantOnly"];
  if (segments.some((s) => s.type === "user")) modes.push("fullConversation");
  if (segments.some((s) => s.type === "cot")) modes.push("withCot");
  return modes;
}

function answersOnly(segments: readonly ConversationSegment[]): string {
  return segments
    .filter((s) => s.type === "assistant")
    .map((s) => s.content)
    .join(separator);
}

/** The Markdown that the panel shows and converts for a conversation in one mode. */
export function composeConversation(
  segments: readonly ConversationSegment[],
  mode: ConversationMode,
  aiName = "AI",
): string {
  // Without questions there is no dialogue to write: every mode falls back to the answers.
  if (mode === "assistantOnly" || !segments.some((s) => s.type === "user")) return answersOnly(segments);
  const withThinking = mode === "withCot";
  let text = "";
  let first = true;
  for (const segment of segments) {
    if (segment.type === "user") {
      if (!first) text += separator;
      text += "### 我：\n\n" + segment.content + "\n\n";
      first = false;
    } else if (segment.type === "cot") {
      if (withThinking) text += "```thinking\n" + segment.content + "\n```\n\n";
    } else {
      if (!first) text += "### " + aiName + "：\n\n";
      text += segment.content;
      first = false;
    }
  }
  return text.trim();
}
