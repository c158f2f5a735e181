// A long code block's highlighted lines in block-level chunks. The engine lays a `pre` out whole
// whenever it grows or shows: with its lines in chunks of their own (`md-code__chunk`, laid out
// only near the view, see preview.css), it lays out the chunks on screen and takes the others at
// the height their line count gives. The chunks hold the code's text as it is: a chunk ends after
// a line break, and the last lines stay outside any chunk, so that what is selected and copied reads
// as one `pre` holding the code.

/** Lines per chunk at least; a chunk ends at the first line end after them where no span is open. */
export const chunkLines = 500;
// Where no line end without an open span comes this many lines on, the chunk ends at a line end anyway,
// closing the open spans and opening them again in the next chunk.
const chunkLinesAtMost = 2 * chunkLines;

export const chunkClass = "md-code__chunk";

/**
 * highlight.js's HTML for a block of code (escaped text and its own `<span class>` tags) in pieces:
 * every piece but the last is a chunk element, the last is plain HTML. One piece, the HTML itself,
 * where the code holds fewer than about twice `chunkLines` lines.
 */
export function codeChunks(html: string): string[] {
  const pieces: string[] = [];
  // The opening tags of the spans open at `i`.
  const open: string[] = [];
  let start = 0;
  let lines = 0;
  let reopen = "";
  for (let i = 0; i < html.length; i += 1) {
    const c = html.charCodeAt(i);
    if (c === 60 /* < */) {
      const end = html.indexOf(">", i);
      if (html.startsWith("</", i)) open.pop();
      else open.push(html.slice(i, end + 1));
      i = end;
      continue;
    }
    if (c !== 10 /* \n */) continue;
    lines += 1;
    if (lines < chunkLines || (open.length > 0 && lines < chunkLinesAtMost)) continue;
    // Only where enough lines follow to make a chunk of their own.
    if (countLines(html, i + 1, chunkLines) < chunkLines) break;
    const close = "</span>".repeat(open.length);
    pieces.push(`<span class="${chunkClass}" style="--lines: ${lines}">${reopen}${html.slice(start, i + 1)}${close}</span>`);
    reopen = open.join("");
    start = i + 1;
    lines = 0;
  }
  if (pieces.length === 0) return [html];
  pieces.push(reopen + html.slice(start));
  return pieces;
}

/** The line breaks in `html` from `from` on, counted up to `enough`. */
function countLines(html: string, from: number, enough: number): number {
  let count = 0;
  for (let i = html.indexOf("\n", from); i >= 0 && count < enough; i = html.indexOf("\n", i + 1)) count += 1;
  return count;
}
