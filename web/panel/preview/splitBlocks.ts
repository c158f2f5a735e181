// Cuts Markdown into runs of top-level blocks that render the same apart as together, so that an edit
// re-renders only the run it touches. A cut is made only where a blank line ends every open block for
// certain: never inside a fenced code or math block or an HTML block that runs to an end marker, and
// never before an indented line or a list item (those may continue a list, a footnote or indented code).
// Such blocks are followed at the top level only: one opened inside a list item or a quote ends with
// it, and a line that leaves the container is read afresh (it may open a block of its own). Where the
// rules are unsure they keep text together: a larger run renders the same, only slower.

const fenceOpen = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const mathOpen = /^ {0,3}(\${2,})([^$]*)$/;
const listItem = /^(?:[*+-]|\d{1,9}[.)])(?:[ \t]|$)/;
// A list marker after up to three columns, with the spaces that follow it.
const listMarker = /^( {0,3})([*+-]|\d{1,9}[.)])([ \t]*)(.?)/;
const quoteMarker = /^ {0,3}> ?/;
// HTML blocks that a blank line does not end, with the text that does.
const htmlBlocks: Array<[RegExp, RegExp]> = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
// HTML blocks that a blank line ends: their lines open nothing else.
const htmlBlockTag =
  /^ {0,3}<\/?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul)(?:[ \t>]|\/>|$)/i;
// A lone open or close tag, which starts an HTML block only where no paragraph goes on.
const htmlLoneTag =
  /^ {0,3}(?:<[A-Za-z][A-Za-z0-9-]*(?:[ \t]+[A-Za-z_:][\w.:-]*(?:[ \t]*=[ \t]*(?:[^\s"'=<>`]+|'[^']*'|"[^"]*"))?)*[ \t]*\/?>|<\/[A-Za-z][A-Za-z0-9-]*[ \t]*>)[ \t]*$/;
const thematicBreak = /^ {0,3}(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$/;
// Lines that cannot go on a paragraph: after them a line at the margin is no lazy continuation.
const notParagraph = /^ {0,3}(?:#{1,6}(?:[ \t]|$)|(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,}|=+[ \t]*)$|\|)|^(?: {4}|\t)/;

/** A block that only its end marker ends: the test of a line for that marker. */
type Open = { end: RegExp };
/** The outermost list item or quote the current line may belong to, and what is open inside it. */
type Container = { kind: "list"; column: number } | { kind: "quote" };

const closes = (open: Open, line: string) => open.end.test(line);

/** The closing line of a fence or math block opened by `length` times `marker` (escaped for a pattern). */
export const closingLine = (marker: string, length: number) => new RegExp(`^ {0,3}${marker}{${length},}[ \\t]*$`);

function opens(line: string): Open | undefined {
  if (!opensAnything(line.charCodeAt(0))) return undefined;
  const fence = fenceOpen.exec(line);
  // A backtick fence's info string holds no backtick; otherwise the line is inline code.
  if (fence && !(fence[1][0] === "`" && fence[2].includes("`"))) return { end: closingLine(fence[1][0], fence[1].length) };
  const math = mathOpen.exec(line);
  if (math) return { end: closingLine("\\$", math[1].length) };
  for (const [start, end] of htmlBlocks) {
    const match = start.exec(line);
    if (match && !end.test(line.slice(match[0].length))) return { end };
  }
  return undefined;
}

const isBlank = (line: string) => /^[ \t]*$/.test(line);
const isIndent = (code: number) => code === 32 || code === 9;
// The first characters of the lines that may open a quote, a list, a fence, math or an HTML block:
// white space, markers, digits, "`", "~", "$" and "<".
const openers = new Set([..." \t>*+-0123456789`~$<"].map((c) => c.charCodeAt(0)));
const opensAnything = (code: number) => openers.has(code);
// The first characters of the lines that may open a list item: a space, a bullet or a digit.
const mayOpenItem = (code: number) => code === 32 || code === 42 || code === 43 || code === 45 || (code >= 48 && code <= 57);

// A run longer than this ends at the next place it may, whatever its last block.
const runCharsAtMost = 4;

/** Whether the run from `start`, whose last block spans `piece` to `end`, ends here (see splitBlocks). */
function endsRun(markdown: string, start: number, piece: number, end: number, runChars: number): boolean {
  if (runChars === 0) return true;
  if (end - start < runChars) return false;
  if (end - start >= runChars * runCharsAtMost) return true;
  // The hash's high bits: its lowest bits follow only the lowest bits of the characters, the same
  // for blocks that differ in a number.
  return ((textHash(markdown, piece, end) >>> 13) & 3) === 0;
}

/** A hash of `text` from `start` to `end` (FNV-1a over its UTF-16 units), for cuts found again after an edit. */
export function textHash(text: string, start = 0, end = text.length): number {
  let hash = 0x811c9dc5;
  for (let i = start; i < end; i += 1) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return hash;
}

/** The column after the leading white space of `line` (tabs to the next multiple of four). */
export function indentOf(line: string): number {
  let column = 0;
  for (const c of line) {
    if (c === " ") column += 1;
    else if (c === "\t") column += 4 - (column % 4);
    else break;
  }
  return column;
}

/** `line` without its first `columns` columns of white space. */
function dropColumns(line: string, columns: number): string {
  let column = 0;
  let i = 0;
  while (i < line.length && column < columns) {
    column += line[i] === "\t" ? 4 - (column % 4) : 1;
    i += 1;
  }
  return " ".repeat(Math.max(0, column - columns)) + line.slice(i);
}

/** The column where a list item's content starts, or undefined when `line` opens no list item. */
export function listContentColumn(line: string): number | undefined {
  if (!mayOpenItem(line.charCodeAt(0)) || thematicBreak.test(line)) return undefined;
  const match = listMarker.exec(line);
  if (!match || (match[3] === "" && match[4] !== "")) return undefined;
  const markerEnd = match[1].length + match[2].length;
  const spaces = indentOf(" ".repeat(markerEnd) + line.slice(markerEnd)) - markerEnd;
  // An empty item, or one whose content is indented code, starts one column after the marker.
  return match[4] === "" || spaces > 4 ? markerEnd + 1 : markerEnd + spaces;
}

/** A container line's text inside every quote and list marker it starts with, and the columns before it. */
function innermost(text: string): { text: string; column: number } {
  let column = 0;
  for (;;) {
    const quote = opensAnything(text.charCodeAt(0)) ? quoteMarker.exec(text) : null;
    if (quote) {
      text = text.slice(quote[0].length);
      column += quote[0].length;
      continue;
    }
    const content = listContentColumn(text);
    if (content === undefined) return { text, column: column + indentOf(text) };
    text = dropColumns(text, content);
    column += content;
  }
}

/**
 * The runs of `markdown`, each without the blank lines around it (but for a block left open at the
 * end); their lines keep their own line endings. Text with lone carriage returns stays one run.
 *
 * With `runChars`, blocks are kept together into runs of about that many characters: each run is
 * parsed, converted and drawn at a cost per piece, and a run of a few paragraphs costs little more
 * than one. A run ends only after a block whose text hashes to a quarter of the values, so the runs
 * after an edited one begin where they began before the edit and are found again in the caches.
 */
export function splitBlocks(markdown: string, runChars = 0): string[] {
  if (/\r(?!\n)/.test(markdown)) return markdown.trim() === "" ? [] : [markdown];
  const blocks: string[] = [];
  let start = -1; // offset where the current run begins
  let end = 0; // offset after its last non-blank line
  let piece = 0; // offset where the run's last block begins
  let open: Open | undefined; // a block at the top level that only its end marker ends
  let untilBlank = false; // inside an HTML block that the next blank line ends
  let container: Container | undefined;
  // Such a block inside the container and the column of its marker: only a closing line at that
  // column is taken to end it, and no cut is made while it may be open.
  let inner: { open: Open; column: number } | undefined;
  let paragraph = false; // whether the container's last line may go on as a paragraph
  let afterBlank = false;
  let offset = 0;

  const enter = (line: string, before: number) => {
    const { text, column } = innermost(line);
    if (inner) {
      if (column + before === inner.column && closes(inner.open, text)) inner = undefined;
      paragraph = false;
      return;
    }
    const opened = opens(text);
    inner = opened && { open: opened, column: column + before };
    paragraph = inner === undefined && !isBlank(text) && !notParagraph.test(text) && !htmlBlockTag.test(text);
  };
  // A line at the top level, outside any container.
  const topLevel = (line: string, blockStart: boolean) => {
    // A line that opens no container, fence, math or HTML block (see opensAnything).
    if (!opensAnything(line.charCodeAt(0))) {
      open = undefined;
      untilBlank = false;
      paragraph = !notParagraph.test(line);
      return;
    }
    const quote = quoteMarker.exec(line);
    let column = quote ? undefined : listContentColumn(line);
    // Only a bullet or a "1." with content starts a list inside a paragraph.
    if (column !== undefined && paragraph && !blockStart && !/^ {0,3}(?:[*+-]|0*1[.)])[ \t]+\S/.test(line)) column = undefined;
    if (quote || column !== undefined) {
      container = quote ? { kind: "quote" } : { kind: "list", column: column! };
      inner = undefined;
      enter(line, 0);
      return;
    }
    open = opens(line);
    if (!open) untilBlank = htmlBlockTag.test(line) || ((blockStart || !paragraph) && htmlLoneTag.test(line));
    paragraph = !open && !untilBlank && !notParagraph.test(line);
  };

  while (offset < markdown.length) {
    const newline = markdown.indexOf("\n", offset);
    const next = newline < 0 ? markdown.length : newline + 1;
    // A carriage return stands only before a line feed here (see above).
    let lineEnd = newline < 0 ? markdown.length : newline;
    if (lineEnd > offset && markdown.charCodeAt(lineEnd - 1) === 13) lineEnd -= 1;
    const line = markdown.slice(offset, lineEnd);
    if (open) {
      if (closes(open, line)) open = undefined;
      end = next;
    } else if (line === "" || (isIndent(line.charCodeAt(0)) && isBlank(line))) {
      afterBlank = start >= 0;
      untilBlank = false;
      paragraph = false;
      if (container?.kind === "quote") {
        container = undefined;
        inner = undefined;
      }
    } else {
      const first = line[0];
      const blockStart = afterBlank || start < 0;
      if (afterBlank && first !== " " && first !== "\t" && !listItem.test(line) && !inner && endsRun(markdown, start, piece, end, runChars)) {
        blocks.push(markdown.slice(start, end));
        start = -1;
        container = undefined;
        inner = undefined;
        paragraph = false;
      }
      if (start < 0) start = offset;
      if (afterBlank) piece = offset;
      afterBlank = false;
      if (untilBlank) {
        // The rest of an HTML block.
      } else if (!container) {
        topLevel(line, blockStart);
      } else if (container.kind === "list" && indentOf(line) >= container.column) {
        enter(dropColumns(line, container.column), container.column);
      } else if (container.kind === "quote" && quoteMarker.test(line)) {
        enter(line, 0);
      } else if (paragraph && !inner && !opens(line) && listContentColumn(line) === undefined && !quoteMarker.test(line) && !notParagraph.test(line)) {
        // A lazy continuation of the container's paragraph.
      } else {
        // The line leaves the container (and whatever was open in it).
        container = undefined;
        inner = undefined;
        paragraph = false;
        topLevel(line, false);
      }
      end = next;
    }
    offset = next;
  }
  // A block left open at the end holds the blank lines there too.
  if (start >= 0) blocks.push(markdown.slice(start, open || inner ? markdown.length : end));
  return blocks;
}
