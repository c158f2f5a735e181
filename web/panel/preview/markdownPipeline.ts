// The Markdown steps that need no page: parsing and the Markdown-to-HTML tree. The preview runs them
// on the page and in its workers (markdownWorker.ts), so this module must not reach the DOM.
import type { Root as HastRoot } from "hast";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import type { Options as RemarkRehypeOptions } from "remark-rehype";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";

export const remarkPlugins = [remarkGfm, remarkMath];
// The options react-markdown uses, so that both paths render alike.
export const remarkRehypeOptions: RemarkRehypeOptions = { allowDangerousHtml: true };

export const markdownParser = unified().use(remarkParse).use(remarkPlugins).freeze();
const toHtmlTree = unified().use(remarkRehype, remarkRehypeOptions).freeze();

/**
 * The HTML tree of each run that depends on no other (no definitions or footnotes in the document),
 * before formulas are typeset. Source positions are dropped: nothing drawn uses them, and the trees
 * are copied across to the page.
 */
export function runsToHtmlTrees(texts: readonly string[]): HastRoot[] {
  return texts.map((text) => {
    const tree = toHtmlTree.runSync(markdownParser.parse(text)) as HastRoot;
    visit(tree, (node) => {
      delete node.position;
    });
    return tree;
  });
}
