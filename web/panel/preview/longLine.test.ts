import type { Nodes } from "mdast";
import { visit } from "unist-util-visit";
import { linePieces, pieceChars } from "./longLine";
import { markdownParser, parseMarkdown } from "./markdownPipeline";

const words = (n: number, at = 0) => Array.from({ length: n }, (_, i) => `word${(i + at) % 89}`).join(" ");
const long = (middle: string) => `${words(4000)} ${middle} ${words(4000, 7)}\n`;

// Trees without positions: the pieces' positions count from each piece.
function shape(tree: Nodes): Nodes {
  visit(tree, (node) => void delete node.position);
  return tree;
}

describe("a paragraph on one long line", () => {
  it.each([
    ["words alone", long("plain")],
    ["emphasis spanning the whole line", `*${long("middle")}*`],
    ["a link whose brackets span cuts", `Go [${words(5000)}](https://x.example) then ${words(5000)}\n`],
    ["a code span across the middle", long("`a " + words(3000) + " b`")],
    ["formulas in a row", "Then " + "$a ".repeat(11000) + "\n"],
    ["formulas from the start", "$a ".repeat(11000) + "\n"],
    ["formulas of two dollar signs beside single ones", "Sum " + "$$x$$ y $z$ ".repeat(4000) + "\n"],
    ["autolinks and addresses between words", long("https://a.example/p www.b.example me@mail.example")],
    ["an escaped dollar sign", "Costs \\$5 " + "$a ".repeat(11000) + "\n"],
    ["carriage return line ending", words(8000) + "\r\n"],
  ])("%s parses as one whole parse does", (_name, text) => {
    expect(shape(parseMarkdown(text))).toEqual(shape(markdownParser.parse(text)));
  }, 30000);

  it.each([
    ["words", words(8000) + "\n", true],
    ["formulas", "Then " + "$a ".repeat(11000) + "\n", true],
    ["formulas from the start", "$a ".repeat(11000) + "\n", true],
    ["display math", "$$a ".repeat(9000) + "\n", false],
    ["one star on each side of every cut", `*${words(8000)}*\n`, false],
    ["two lines", `${words(4000)}\n${words(4000)}\n`, false],
    ["a heading", `# ${words(8000)}\n`, false],
  ])("%s: whether it is cut into pieces", (_name, text, cut) => {
    const pieces = linePieces(text);
    expect(pieces !== undefined).toBe(cut);
    if (pieces) {
      expect(pieces.join("")).toBe(text);
      expect(Math.min(...pieces.slice(0, -1).map((p) => p.length))).toBeGreaterThanOrEqual(pieceChars);
    }
  });
});
