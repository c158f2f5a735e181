import type { Nodes } from "mdast";
import { visit } from "unist-util-visit";
import { fencedBlockTree } from "./longFence";
import { markdownParser, parseMarkdown } from "./markdownPipeline";

const body = Array.from({ length: 4000 }, (_, i) => `x${i} = "${i}"  # [a]: *b* \`c\``).join("\n");

function shape(tree: Nodes): Nodes {
  visit(tree, (node) => void delete node.position);
  return tree;
}

describe("a long fenced code block", () => {
  it.each([
    ["with a language word", "```python\n" + body + "\n```\n", true],
    ["of tildes, closed by a longer fence with spaces after", "~~~\n" + body + "\n~~~~  \n\n", true],
    ["holding shorter and other fences, closed indented", "````c++\n```\n~~~~\n" + body + "\n   ````\n", true],
    ["with blank lines and tabs inside", "```\n\n\t" + body + "\n\n```", true],
    ["unclosed", "```js\n" + body + "\n", false],
    ["followed by a paragraph", "```js\n" + body + "\n```\ntext\n", false],
    ["with a language word and more", "```js title\n" + body + "\n```\n", false],
    ["with carriage returns", "```js\r\n" + body + "\r\n```\r\n", false],
  ])("%s reads as the parser reads it", (_name, text, read) => {
    expect(fencedBlockTree(text) !== undefined).toBe(read);
    expect(shape(parseMarkdown(text))).toEqual(shape(markdownParser.parse(text)));
  });
});
