// A paragraph written on one very long line, parsed in pieces. The page's engine parses one long
// stretch of inline text in more than linear time (the autolink extension leaves an event per
// character), while pieces of a few kilobytes parse in linear time. A piece ends only where no
// inline construct can span the cut: inside a word of letters and digits alone, or after a
// formula, and never between two characters of a kind that pair up (emphasis, brackets, code,
// angle brackets) where that kind occurs on both sides.
import type { Paragraph, PhrasingContent, Root } from "mdast";

/** Characters a piece holds at least, where the text lets it end. */
export const pieceChars = 16384;

// Kinds of characters that pair across any distance within a paragraph.
const pairing: Record<string, number> = { "*": 0, _: 1, "~": 2, "`": 3, "[": 4, "]": 4, "<": 5, ">": 5, $: 6 };
const isWordChar = (code: number) => (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
const isSpace = (code: number) => code === 32 || code === 9;

/**
 * Where `line` (one line of inline text, no line break) may be cut into pieces parsed apart: a
 * mark for each offset i that may end a piece (between characters i-1 and i).
 */
function safeCuts(line: string): Uint8Array {
  const n = line.length;
  const unsafe = new Uint8Array(n + 1);
  const first = new Array<number>(7).fill(-1);
  const last = new Array<number>(7).fill(-1);
  for (let i = 0; i < n; i += 1) {
    const kind = pairing[line[i]];
    if (kind === undefined) continue;
    if (first[kind] < 0) first[kind] = i;
    last[kind] = i;
  }
  const mark = (from: number, to: number) => unsafe.fill(1, from, to);
  // Dollar signs pair as the formulas they make, in order, where no escape or code can change that.
  const dollarsPair = !line.includes("\\") && first[3] < 0;
  for (let kind = 0; kind < 7; kind += 1) if (first[kind] >= 0 && !(kind === 6 && dollarsPair)) mark(first[kind] + 1, last[kind] + 1);
  if (dollarsPair && first[6] >= 0) {
    // A run of n dollar signs opens a formula that the next run of exactly n closes.
    const runs: Array<[number, number]> = [];
    for (let i = first[6]; i <= last[6]; ) {
      if (line[i] !== "$") {
        i += 1;
        continue;
      }
      let end = i;
      while (line[end] === "$") end += 1;
      runs.push([i, end - i]);
      i = end;
    }
    // Per run, the next run of its length (found from the end, so that the pairing stays linear).
    const next = new Array<number>(runs.length).fill(-1);
    const seen = new Map<number, number>();
    for (let r = runs.length - 1; r >= 0; r -= 1) {
      next[r] = seen.get(runs[r][1]) ?? -1;
      seen.set(runs[r][1], r);
    }
    for (let r = 0; r < runs.length; r += 1) {
      const close = next[r];
      if (close < 0) continue;
      mark(runs[r][0] + 1, runs[close][0] + runs[close][1]);
      r = close;
    }
  }
  // Of the rest, only offsets inside a word of letters and digits, or after a formula before one.
  const cuts = new Uint8Array(n + 1);
  let wordStart = 0;
  for (let i = 0; i <= n; i += 1) {
    if (i < n && !isSpace(line.charCodeAt(i))) continue;
    // line[wordStart, i) is one word.
    let plain = true;
    for (let k = wordStart; k < i && plain; k += 1) plain = isWordChar(line.charCodeAt(k));
    if (plain) for (let k = wordStart + 1; k < i; k += 1) cuts[k] = unsafe[k] ? 0 : 1;
    else if (line[wordStart] === "$") {
      // A formula and a word right after it: the cut goes between them.
      let k = i;
      while (k > wordStart && isWordChar(line.charCodeAt(k - 1))) k -= 1;
      if (k < i && k > wordStart && line[k - 1] === "$" && !unsafe[k]) cuts[k] = 1;
    }
    wordStart = i + 1;
  }
  return cuts;
}

/**
 * The pieces of `text` to parse apart, of at least `chars` characters (the first of `firstChars`), or undefined when it is to be parsed whole: only a long
 * text of one line that starts with a letter or one dollar sign, which can be nothing but a paragraph.
 */
export function linePieces(text: string, chars = pieceChars, firstChars = chars): string[] | undefined {
  if (text.length < firstChars + chars || !/^(?:[A-Za-z]|\$(?!\$))/.test(text)) return undefined;
  const end = text.endsWith("\r\n") ? text.length - 2 : text.endsWith("\n") ? text.length - 1 : text.length;
  const line = text.slice(0, end);
  if (/[\r\n]/.test(line)) return undefined;
  const cuts = safeCuts(line);
  const pieces: string[] = [];
  let from = 0;
  for (let at = firstChars; at < line.length - chars; at += 1) {
    if (!cuts[at] || at - from < (pieces.length === 0 ? firstChars : chars)) continue;
    pieces.push(line.slice(from, at));
    from = at;
  }
  if (pieces.length === 0) return undefined;
  pieces.push(text.slice(from));
  return pieces;
}

/** The tree of `text` from the trees of its pieces, or undefined when one is not a lone paragraph. */
export function joinPieces(trees: Root[]): Root | undefined {
  const children: PhrasingContent[] = [];
  for (const tree of trees) {
    const paragraph = tree.children[0];
    if (tree.children.length !== 1 || paragraph.type !== "paragraph") return undefined;
    for (const child of paragraph.children) {
      const before = children[children.length - 1];
      if (child.type === "text" && before?.type === "text") before.value += child.value;
      else children.push(child);
    }
  }
  const paragraph: Paragraph = { type: "paragraph", children };
  return { type: "root", children: [paragraph] };
}
