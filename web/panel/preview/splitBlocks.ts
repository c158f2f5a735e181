// Cuts Markdown into runs of top-level blocks that render the same apart as together, so that an edit
// re-renders only the run it touches. A cut is made only where a blank line ends every open block for
// certain: never inside a fenced code or math block or an HTML block that runs to an end marker, and
// never before an indented line or a list item (those may continue a list, a footnote or indented code).
// Where the rules are unsure they keep text together: a larger run renders the same, only slower.

const fenceOpen = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const mathOpen = /^ {0,3}(\${2,})([^$]*)$/;
const listItem = /^(?:[*+-]|\d{1,9}[.)])(?:[ \t]|$)/;
// HTML blocks that a blank line does not end, with the text that does.
const htmlBlocks: Array<[RegExp, RegExp]> = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

type Open = { kind: "fence"; char: string; length: number } | { kind: "math"; length: number } | { kind: "html"; end: RegExp };

function closes(open: Open, line: string): boolean {
  if (open.kind === "html") return open.end.test(line);
  const marker = open.kind === "math" ? "\\$" : open.char === "`" ? "`" : "~";
  return new RegExp(`^ {0,3}${marker}{${open.length},}[ \\t]*$`).test(line);
}

function opens(line: string): Open | undefined {
  const fence = fenceOpen.exec(line);
  // A backtick fence's info string holds no backtick; otherwise the line is inline code.
  if (fence && !(fence[1][0] === "`" && fence[2].includes("`"))) return { kind: "fence", char: fence[1][0], length: fence[1].length };
  const math = mathOpen.exec(line);
  if (math) return { kind: "math", length: math[1].length };
  for (const [start, end] of htmlBlocks) {
    const match = start.exec(line);
    if (match && !end.test(line.slice(match[0].length))) return { kind: "html", end };
  }
  return undefined;
}

const isBlank = (line: string) => /^[ \t]*$/.test(line);

/**
 * The runs of `markdown`, each without the blank lines around it; their lines keep their own line
 * endings. Text with lone carriage returns stays one run.
 */
export function splitBlocks(markdown: string): string[] {
  if (/\r(?!\n)/.test(markdown)) return markdown.trim() === "" ? [] : [markdown];
  const blocks: string[] = [];
  let start = -1; // offset where the current run begins
  let end = 0; // offset after its last non-blank line
  let open: Open | undefined;
  let afterBlank = false;
  let offset = 0;
  while (offset < markdown.length) {
    const newline = markdown.indexOf("\n", offset);
    const next = newline < 0 ? markdown.length : newline + 1;
    const line = markdown.slice(offset, newline < 0 ? markdown.length : newline).replace(/\r$/, "");
    if (open) {
      if (closes(open, line)) open = undefined;
      end = next;
    } else if (isBlank(line)) {
      afterBlank = start >= 0;
    } else {
      const first = line[0];
      if (afterBlank && first !== " " && first !== "\t" && !listItem.test(line)) {
        blocks.push(markdown.slice(start, end));
        start = -1;
      }
      if (start < 0) start = offset;
      afterBlank = false;
      open = opens(line);
      end = next;
    }
    offset = next;
  }
  if (start >= 0) blocks.push(markdown.slice(start, end));
  return blocks;
}
