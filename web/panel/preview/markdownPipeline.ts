// The Markdown steps that need no page: parsing and the Markdown-to-HTML tree. The preview runs them
// on the page and in its workers (markdownWorker.ts), so this module must not reach the DOM.
import type { Root as HastRoot } from "hast";
import type { Definition, FootnoteDefinition, Nodes as MdastNodes, Root as MdastRoot } from "mdast";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import type { Options as RemarkRehypeOptions } from "remark-rehype";
import remarkRehype, { defaultHandlers } from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { fencedBlockTree } from "./longFence";
import { joinPieces, linePieces } from "./longLine";

export const remarkPlugins = [remarkGfm, remarkMath];
// The options react-markdown uses, so that both paths render alike.
export const remarkRehypeOptions: RemarkRehypeOptions = { allowDangerousHtml: true };

// The standard handler, marking each call with its note: a run's calls are numbered as the whole
// document numbers them once the runs before it are known (see BlockRenderer).
const markedFootnoteReference: typeof defaultHandlers.footnoteReference = (state, node) => {
  const sup = defaultHandlers.footnoteReference(state, node);
  sup.data = { ...sup.data, footnoteId: String(node.identifier).toUpperCase() } as typeof sup.data;
  return sup;
};

export const markdownParser = unified().use(remarkParse).use(remarkPlugins).freeze();

/**
 * The Markdown tree of `text`; a long fenced code block is read without the parser (longFence.ts),
 * a paragraph on one long line parsed in pieces (longLine.ts).
 */
export function parseMarkdown(text: string): MdastRoot {
  const fenced = fencedBlockTree(text);
  if (fenced) return fenced;
  const pieces = linePieces(text);
  return (pieces && joinPieces(pieces.map((piece) => markdownParser.parse(piece)))) ?? markdownParser.parse(text);
}
export const markdownToHtmlTree = unified()
  .use(remarkRehype, { ...remarkRehypeOptions, handlers: { footnoteReference: markedFootnoteReference } })
  .freeze();

/** The link definitions and footnotes of a run, and whether a footnote's text calls a footnote. */
export type Definitions = { definitions: Definition[]; footnoteDefinitions: FootnoteDefinition[]; nestedReference: boolean };

/** The definitions and footnotes in `tree`. */
export function definitionsOf(tree: MdastRoot): Definitions {
  const found: Definitions = { definitions: [], footnoteDefinitions: [], nestedReference: false };
  visit(tree, (node: MdastNodes) => {
    if (node.type === "definition") found.definitions.push(node);
    else if (node.type === "footnoteDefinition") {
      found.footnoteDefinitions.push(node);
      visit(node, "footnoteReference", () => {
        found.nestedReference = true;
      });
    }
  });
  return found;
}

/** The definitions and footnotes that runsToHtmlTrees found in a run's text, if any. */
export const definitionsIn = (tree: HastRoot) => (tree.data as { definitions?: Definitions } | undefined)?.definitions;

/** The note a footnote call of a tree from runsToHtmlTrees stands for, or undefined for any other element. */
export const footnoteCall = (node: { data?: unknown }) => (node.data as { footnoteId?: string } | undefined)?.footnoteId;

/** Whether a tree from runsToHtmlTrees has a footnote whose text calls a footnote. */
export const callsInNotes = (tree: HastRoot) => (tree.data as { callsInNotes?: boolean } | undefined)?.callsInNotes === true;

/**
 * The HTML tree of each run, before formulas are typeset; a run that calls definitions elsewhere
 * comes with them before it (see BlockRenderer). Source positions are dropped: nothing drawn uses
 * them, and the trees are copied across to the page.
 */
export function runsToHtmlTrees(texts: readonly string[]): HastRoot[] {
  return texts.map((text) => {
    const markdown = parseMarkdown(text);
    const tree = markdownToHtmlTree.runSync(markdown) as HastRoot;
    const found = definitionsOf(markdown);
    if (found.nestedReference) tree.data = { ...tree.data, callsInNotes: true } as HastRoot["data"];
    if (found.definitions.length > 0 || found.footnoteDefinitions.length > 0) {
      for (const node of [...found.definitions, ...found.footnoteDefinitions]) visit(node, (inner) => void delete inner.position);
      tree.data = { ...tree.data, definitions: found } as HastRoot["data"];
    }
    visit(tree, (node) => {
      delete node.position;
    });
    return tree;
  });
}
