// A run that is one long fenced code block, read without the parser: the parser spends tens of
// microseconds on each line of code, a long block seconds, while the block's lines are its text.
// Only the plainest form is read here (opener at the margin, one language word or none, a closing
// line, no carriage returns); anything else goes to the parser.
import type { Root } from "mdast";
import { closingLine } from "./splitBlocks";

// Shorter texts are parsed: the difference is small there.
const readAbove = 32768;
const opener = /^(`{3,}|~{3,})([A-Za-z0-9_+#.-]*)$/;
/** The line that closes a block opened by `fence`. */
const closerOf = (fence: string) => closingLine(fence[0], fence.length);

/** The tree of `text` when it is one plain fenced code block (see above), else undefined. */
export function fencedBlockTree(text: string): Root | undefined {
  if (text.length < readAbove || !(text[0] === "`" || text[0] === "~") || /[\r\0]/.test(text)) return undefined;
  const lines = text.split("\n");
  const open = opener.exec(lines[0]);
  if (!open) return undefined;
  const closer = closerOf(open[1]);
  let close = 1;
  while (close < lines.length && !closer.test(lines[close])) close += 1;
  // Unclosed, or followed by more than blank lines: left to the parser.
  if (close >= lines.length || lines.slice(close + 1).some((line) => !/^[ \t]*$/.test(line))) return undefined;
  const info = open[2];
  return { type: "root", children: [{ type: "code", lang: info === "" ? null : info, meta: null, value: lines.slice(1, close).join("\n") }] };
}

/**
 * The language word and the first `count` lines of code of `text` where it opens with a fenced code
 * block of the plain form read here (the rest of the text unread), else undefined.
 */
export function fenceOpening(text: string, count: number): { info: string; code: string } | undefined {
  const first = text.indexOf("\n");
  const open = first < 0 ? null : opener.exec(text.slice(0, first));
  if (!open) return undefined;
  const closer = closerOf(open[1]);
  const lines: string[] = [];
  for (let at = first + 1; lines.length < count && at < text.length; ) {
    const next = text.indexOf("\n", at);
    const end = next < 0 ? text.length : next;
    const line = text.slice(at, end);
    if (closer.test(line)) break;
    lines.push(line);
    at = end + 1;
  }
  return { info: open[2], code: lines.join("\n") };
}
