// Long tables, loose lists and paragraphs on one long line cut into parts, so that the workers parse the parts side by side
// and the page appends each later part's rows or items to the element the first part draws.
// A table's body rows render alike apart and together, each part written with the table's header
// and delimiter rows: each row is cut into the header's number of cells and aligned by the
// delimiter row, and nothing crosses rows. A loose list's items do too, where every part holds
// items apart from each other by a blank line (so that each part is loose as the whole list is).
import { linePieces } from "./longLine";
import { indentOf, listContentColumn, splitBlocks, textHash } from "./splitBlocks";

const delimiterRow = /^\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
// A part this long or longer ends whatever its last line hashes to (see splitBlocks).
const partCharsAtMost = 4;

/** Whether a part of `length` characters ends after `line`: after lines that hash to a quarter of the values, so that the parts after an edited one are found again. */
function endsPart(line: string, length: number, partChars: number): boolean {
  if (length < partChars) return false;
  return ((textHash(line) >>> 13) & 3) === 0 || length >= partChars * partCharsAtMost;
}

/**
 * The last block of `run` where it holds at least twice `partChars` characters, with the text
 * before it (without the blank lines between); `whole` says that the run is the block itself if it
 * is one at all (the caller checks it line by line).
 */
function lastBlock(run: string, partChars: number, whole: boolean): { before: string; block: string } | undefined {
  if (whole) return { before: "", block: run };
  const pieces = splitBlocks(run);
  const block = pieces[pieces.length - 1];
  if (block === undefined || block.length < 2 * partChars || !run.endsWith(block)) return undefined;
  const before = run.slice(0, run.length - block.length).replace(/(\r?\n)(?:[ \t]*\r?\n)*[ \t]*$/, "$1");
  return { before: before.trim() === "" ? "" : before, block };
}

/** The start of each line of `run`, the last first. */
function* linesBackwards(run: string): Generator<number> {
  let end = run.length;
  if (run.endsWith("\n")) end -= 1;
  while (end >= 0) {
    const start = run.lastIndexOf("\n", end - 1) + 1;
    yield start;
    if (start === 0) return;
    end = start - 1;
  }
}

/** The line of `run` that starts at `start`, with its line end. */
const lineFrom = (run: string, start: number) => run.slice(start, run.indexOf("\n", start) + 1 || run.length);

/**
 * Whether `run` may end with a table of at least `chars` characters (a cheap test before
 * splitBlocks): its last lines open with "|", from the run's start or from a blank line on.
 */
function endsInTable(run: string, chars: number): boolean {
  for (const start of linesBackwards(run)) {
    if (run[start] === "|") {
      if (start === 0) return run.length >= chars;
      continue;
    }
    return isBlank(lineFrom(run, start)) && run.length - start >= chars;
  }
  return false;
}

/** Whether the last line of `run` that is not blank may belong to a list item at the margin (a cheap test before splitBlocks). */
function mayEndList(run: string): boolean {
  for (const start of linesBackwards(run)) {
    const line = lineFrom(run, start);
    if (isBlank(line)) continue;
    return line[0] === " " || line[0] === "\t" || itemKind(line) !== undefined;
  }
  return false;
}

/** The cells of a header or delimiter row, counted as the parser counts them (escaped pipes are text). */
function cellCount(row: string): number {
  const bare = row.trim().replace(/\\./g, "__").replace(/^\|/, "").replace(/\|$/, "");
  return bare.split("|").length;
}

/** A long element at the end of a run: the text before it (or ""), the whole element's text and its parts. */
export type ElementSplit = { before: string; text: string; parts: string[] };

/**
 * `run` cut before a table that ends it and holds at least twice `partChars` characters, the table
 * in parts of about `partChars` characters; undefined where the run ends otherwise. Only a table
 * whose every line starts with "|" is cut: each of its lines is a row.
 */
export function splitTable(run: string, partChars: number): ElementSplit | undefined {
  if (run.length < 2 * partChars || !/(?:^|\n)\|/.test(run) || !endsInTable(run, 2 * partChars)) return undefined;
  const last = lastBlock(run, partChars, run[0] === "|");
  if (!last) return undefined;
  const lines = last.block.split(/(?<=\n)/);
  if (lines.length < 4 || lines.some((line) => line[0] !== "|")) return undefined;
  const [header, delimiter] = [lines[0].replace(/\r?\n$/, ""), lines[1].replace(/\r?\n$/, "")];
  if (!delimiterRow.test(delimiter) || cellCount(header) !== cellCount(delimiter)) return undefined;
  const parts: string[] = [];
  let rows = "";
  for (const row of lines.slice(2)) {
    rows += row;
    if (!endsPart(row, rows.length, partChars)) continue;
    parts.push(lines[0] + lines[1] + rows);
    rows = "";
  }
  if (rows !== "") parts.push(lines[0] + lines[1] + rows);
  return { before: last.before, text: last.block, parts };
}

/** The kind of list item `line` opens at the margin (its bullet, or its number's delimiter), or undefined. */
function itemKind(line: string): string | undefined {
  const marker = /^(?:([*+-])|\d{1,9}([.)]))[ \t]+\S/.exec(line);
  if (!marker || /^(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,})$/.test(line.replace(/\r?\n$/, ""))) return undefined;
  return marker[1] ?? marker[2];
}

const isBlank = (line: string) => /^[ \t]*\r?\n?$/.test(line);

/**
 * `run` cut before a loose list that ends it, the list in parts of about `partChars` characters
 * cut before items that follow a blank line; undefined where the run ends otherwise. Only a list
 * whose items all start at the margin with the same kind of marker, and whose other lines are
 * blank or indented to the content of their item, is cut.
 */
export function splitList(run: string, partChars: number): ElementSplit | undefined {
  if (run.length < 2 * partChars || !/(?:^|\n)(?:[*+-]|\d{1,9}[.)])[ \t]/.test(run) || !mayEndList(run)) return undefined;
  const last = lastBlock(run, partChars, itemKind(lineFrom(run, 0)) !== undefined);
  if (!last) return undefined;
  const lines = last.block.split(/(?<=\n)/);
  const kind = itemKind(lines[0]);
  if (kind === undefined) return undefined;
  // Parts with the blank lines after them; whether the current part holds an item after a blank line.
  const parts: string[] = [];
  let part = "";
  let loose = false;
  let column = 0;
  let afterBlank = false;
  for (const [i, line] of lines.entries()) {
    if (isBlank(line)) {
      part += line;
      afterBlank = true;
      continue;
    }
    if (line[0] !== " " && line[0] !== "\t") {
      if (itemKind(line) !== kind) return undefined;
      if (i > 0 && afterBlank) {
        if (loose && endsPart(line, part.length, partChars)) {
          parts.push(part);
          part = "";
          loose = false;
        } else loose = true;
      }
      column = listContentColumn(line) ?? 0;
    } else if (indentOf(line) < column) {
      return undefined;
    }
    part += line;
    afterBlank = false;
  }
  if (parts.length === 0) return undefined;
  // The last part must be loose by itself too: else it joins the one before.
  if (loose) parts.push(part);
  else parts[parts.length - 1] += part;
  const trimmed = parts.map((text) => text.replace(/(\r?\n)(?:[ \t]*\r?\n)*$/, "$1"));
  return { before: last.before, text: last.block, parts: trimmed };
}

/** The length of the start of `text` that holds `chars` characters besides dollar signs (a formula's draw nothing), or more. */
function drawnChars(text: string, chars: number): number {
  let at = 0;
  for (let drawn = 0; at < text.length && drawn < chars; at += 1) if (text[at] !== "$") drawn += 1;
  return at;
}

/**
 * `run` cut before a paragraph on one long line that ends it, the paragraph in pieces of about
 * `partChars` characters (the first of `firstChars` besides the formulas' dollar signs) that parse
 * apart as they parse together (see linePieces), each a paragraph of its own; undefined where the
 * run ends otherwise.
 */
export function splitLine(run: string, partChars: number, firstChars: number): ElementSplit | undefined {
  if (run.length < firstChars + partChars) return undefined;
  const end = run.replace(/\r?\n$/, "");
  if (end.length < firstChars + partChars) return undefined;
  const last = lastBlock(run, firstChars, !/[\r\n]/.test(end));
  const parts = last && linePieces(last.block, partChars, drawnChars(last.block, firstChars));
  return parts && { before: last.before, text: last.block, parts };
}
