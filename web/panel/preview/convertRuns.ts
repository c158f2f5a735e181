// What a Markdown worker does for the page: the HTML trees of runs (see runsToHtmlTrees) and the
// highlighting of their code blocks, which the page would otherwise do while drawing them.
import type { Element, Root as HastRoot } from "hast";
import { visit } from "unist-util-visit";
import { codeLanguage } from "./codeLanguage";
import { highlightCode } from "./highlighter";
import { runsToHtmlTrees } from "./markdownPipeline";

/** Code as the page's code block gets it: language, text without its last line break, and the HTML. */
export type Highlight = [language: string, code: string, html: string];

export type ConvertedRuns = { trees: HastRoot[]; highlights: Highlight[] };

// Fenced blocks drawn otherwise than as highlighted code (diagrams fall back to it only on failure).
const notHighlighted = new Set(["math", "mermaid", "thinking"]);

export function convertRuns(texts: readonly string[]): ConvertedRuns {
  const trees = runsToHtmlTrees(texts);
  const highlights: Highlight[] = [];
  for (const tree of trees) {
    visit(tree, "element", (node: Element, _index, parent) => {
      if (node.tagName !== "code" || parent?.type !== "element" || parent.tagName !== "pre") return;
      const className = node.properties.className;
      const language = codeLanguage(Array.isArray(className) ? className.join(" ") : undefined);
      if (notHighlighted.has(language)) return;
      const code = node.children.map((child) => (child.type === "text" ? child.value : "")).join("").replace(/\n$/, "");
      highlights.push([language, code, highlightCode(code, language)]);
    });
  }
  return { trees, highlights };
}
