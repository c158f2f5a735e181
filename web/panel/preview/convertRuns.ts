// What a Markdown worker does for the page: the HTML trees of runs (see runsToHtmlTrees), the
// highlighting of their code blocks and the typesetting of their formulas, which the page would
// otherwise do while drawing them.
import type { Element, Root as HastRoot } from "hast";
import { visit } from "unist-util-visit";
import { codeLanguage } from "./codeLanguage";
import { findFormula, katexMarkup } from "./formulas";
import { highlightCode } from "./highlighter";
import { runsToHtmlTrees } from "./markdownPipeline";

/** Code as the page's code block gets it: language, text without its last line break, and the HTML. */
export type Highlight = [language: string, code: string, html: string];

/** A formula's key (see findFormula) with KaTeX's markup for it: outer class and inner markup. */
export type TypesetFormula = [key: string, className: string, markup: string];

export type ConvertedRuns = { trees: HastRoot[]; highlights: Highlight[]; formulas: TypesetFormula[] };

// Fenced blocks drawn otherwise than as highlighted code (diagrams fall back to it only on failure).
const notHighlighted = new Set(["mermaid", "thinking"]);

export function convertRuns(texts: readonly string[]): ConvertedRuns {
  const trees = runsToHtmlTrees(texts);
  const highlights: Highlight[] = [];
  const formulas = new Map<string, TypesetFormula>();
  for (const tree of trees) {
    visit(tree, "element", (node: Element, _index, parent) => {
      const formula = findFormula(node, parent);
      if (formula) {
        const typeset = formulas.has(formula.key) ? undefined : katexMarkup(formula.key);
        // What KaTeX rejects is left to the page.
        if (typeset) formulas.set(formula.key, [formula.key, typeset.className, typeset.markup]);
        return;
      }
      if (node.tagName !== "code" || parent?.type !== "element" || parent.tagName !== "pre") return;
      const className = node.properties.className;
      const language = codeLanguage(Array.isArray(className) ? className.join(" ") : undefined);
      if (notHighlighted.has(language)) return;
      const code = node.children.map((child) => (child.type === "text" ? child.value : "")).join("").replace(/\n$/, "");
      highlights.push([language, code, highlightCode(code, language)]);
    });
  }
  return { trees, highlights, formulas: [...formulas.values()] };
}
