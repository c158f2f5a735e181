// Texts for the preview's per-feature rows: each kind of text the block-wise preview once handled in
// more than linear time, generated at the sizes the rows compare (the unit is the row's own).
import { conversation } from "./corpus";

export type RowInput = { label: string; unit: string; sizes: number[]; make: (size: number) => string };

const words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"];
const word = (i: number) => words[i % words.length] + (i % 97);

export const rowInputs: Record<string, RowInput> = {
  footnotes: { label: "a footnote per section", unit: "KiB", sizes: [50, 100, 200], make: (kib) => conversation(kib * 1024, 7, true) },
  plain: { label: "the same text without footnotes", unit: "KiB", sizes: [200], make: (kib) => conversation(kib * 1024) },
  notes: {
    label: "footnotes alone",
    unit: "notes",
    sizes: [50, 100, 200],
    make: (n) => {
      const calls = Array.from({ length: n }, (_, i) => `Claim ${i + 1} holds.[^${i + 1}]`);
      const notes = Array.from({ length: n }, (_, i) => `[^${i + 1}]: Source ${i + 1}, https://example.com/${i + 1}`);
      return calls.join("\n\n") + "\n\n" + notes.join("\n\n") + "\n";
    },
  },
  definitions: {
    label: "reference definitions, spread through the text",
    unit: "definitions",
    sizes: [100, 200, 400],
    make: (n) => {
      const parts: string[] = [];
      for (let i = 0; i < n; i += 1) {
        parts.push(`Paragraph ${i} cites [the source][ref-${i}] and [an earlier one][ref-${Math.floor(i / 2)}], ${words.join(" ")}.`);
        parts.push(`[ref-${i}]: https://example.com/ref/${i} "Reference ${i}"`);
      }
      return parts.join("\n\n") + "\n";
    },
  },
  line: {
    label: "one line of ASCII words",
    unit: "KiB",
    sizes: [256, 512, 1024],
    make: (kib) => {
      let text = "";
      for (let i = 0; text.length < kib * 1024; i += 1) text += word(i) + " ";
      return text + "\n";
    },
  },
  fence: {
    label: "one fenced code block",
    unit: "lines",
    sizes: [10000, 30000, 100000],
    make: (n) => "```python\n" + Array.from({ length: n }, (_, i) => `x${i} = ${i % 13}`).join("\n") + "\n```\n",
  },
  table: {
    label: "one table",
    unit: "rows",
    sizes: [1000, 2000, 5000],
    make: (n) =>
      ["| # | name | value | note |", "|--:|:--|--:|:-:|", ...Array.from({ length: n }, (_, i) => `| ${i} | ${word(i)} | ${(i * 1.5).toFixed(1)} | \`c${i}\` |`)].join("\n") + "\n",
  },
  looseList: {
    label: "one list, items apart by blank lines",
    unit: "items",
    sizes: [1000, 2000, 5000],
    make: (n) => Array.from({ length: n }, (_, i) => `- item **${i}**, ${word(i)} and \`c${i}\`\n  - nested ${word(i + 1)}`).join("\n\n") + "\n",
  },
  formulas: { label: "`$a ` repeated", unit: "KiB", sizes: [32, 64, 128], make: (kib) => "$a ".repeat(Math.floor((kib * 1024) / 3)) + "\n" },
};
