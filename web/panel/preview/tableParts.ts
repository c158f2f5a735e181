// A long table cut into parts of rows, each part written with the table's header and delimiter
// rows, so that the workers parse the parts side by side and the page appends each part's rows to
// the table the first part draws. A table's body rows render alike apart and together: each is cut
// into the header's number of cells and aligned by the delimiter row, and nothing crosses rows.
import { splitBlocks } from "./splitBlocks";

const delimiterRow = /^\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
// A row this long or longer ends a part whatever it hashes to (see splitBlocks).
const partCharsAtMost = 4;

/** The cells of a header or delimiter row, counted as the parser counts them (escaped pipes are text). */
function cellCount(row: string): number {
  const bare = row.trim().replace(/\\./g, "__").replace(/^\|/, "").replace(/\|$/, "");
  return bare.split("|").length;
}

/** A long table at the end of a run: the text before it (or ""), the whole table and its parts. */
export type TableSplit = { before: string; table: string; parts: string[] };

/**
 * `run` cut before a table that ends it and holds at least twice `partChars` characters, the table
 * in parts of about `partChars` characters; undefined where the run ends otherwise. Only a table
 * whose every line starts with "|" is cut: each of its lines is a row.
 */
export function splitTable(run: string, partChars: number): TableSplit | undefined {
  if (run.length < 2 * partChars || !/(?:^|\n)\|/.test(run)) return undefined;
  const pieces = splitBlocks(run);
  const table = pieces[pieces.length - 1];
  if (table === undefined || table.length < 2 * partChars || !run.endsWith(table)) return undefined;
  const lines = table.split(/(?<=\n)/);
  if (lines.length < 4 || lines.some((line) => line[0] !== "|")) return undefined;
  const [header, delimiter] = [lines[0].replace(/\r?\n$/, ""), lines[1].replace(/\r?\n$/, "")];
  if (!delimiterRow.test(delimiter) || cellCount(header) !== cellCount(delimiter)) return undefined;
  const parts: string[] = [];
  let rows = "";
  for (const row of lines.slice(2)) {
    rows += row;
    if (rows.length < partChars) continue;
    let hash = 0x811c9dc5;
    for (let i = 0; i < row.length; i += 1) hash = Math.imul(hash ^ row.charCodeAt(i), 0x01000193);
    // Cut after rows that hash to a quarter of the values: a part after an edited one is found again.
    if (((hash >>> 13) & 3) === 0 || rows.length >= partChars * partCharsAtMost) {
      parts.push(lines[0] + lines[1] + rows);
      rows = "";
    }
  }
  if (rows !== "") parts.push(lines[0] + lines[1] + rows);
  // The text before the table, without the blank lines between them.
  const before = run.slice(0, run.length - table.length).replace(/(\r?\n)(?:[ \t]*\r?\n)*[ \t]*$/, "$1");
  return { before: before.trim() === "" ? "" : before, table, parts };
}
