// What a Markdown worker does for the page: the HTML trees of runs (see runsToHtmlTrees), the
// highlighting of their code blocks and the typesetting of their formulas, which the page would
// otherwise do while drawing them. Formulas KaTeX takes are left as the page's placeholders, and the
// plain elements at the top of each tree come as HTML text (markdownHtml.ts): text crosses to the
// page at once, where a tree costs a copy of every node.
import type { Root as HastRoot } from "hast";
import { codeLanguage } from "./codeLanguage";
import { formulaHtml, formulaPlaceholder, katexMarkup, replaceFormulas } from "./formulas";
import { highlightCode } from "./highlighter";
import { writeTopLevelHtml } from "./markdownHtml";
import { runsToHtmlTrees } from "./markdownPipeline";
import { makeTreeSafe } from "./safeTree";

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
  const formulas = new Map<string, TypesetFormula | null>();
  const typeset = (key: string) => {
    let known = formulas.get(key);
    if (known === undefined) {
      const markup = katexMarkup(key);
      // What KaTeX rejects is left to the page.
      known = markup ? [key, markup.className, markup.markup] : null;
      formulas.set(key, known);
    }
    return known;
  };
  for (const tree of trees) {
    replaceFormulas(
      tree,
      (key) => (typeset(key) ? [formulaPlaceholder(key)] : undefined),
      (node, parent) => {
        if (node.tagName !== "code" || parent?.type !== "element" || parent.tagName !== "pre") return;
        const className = node.properties.className;
        const language = codeLanguage(Array.isArray(className) ? className.join(" ") : undefined);
        if (notHighlighted.has(language)) return;
        const code = node.children.map((child) => (child.type === "text" ? child.value : "")).join("").replace(/\n$/, "");
        highlights.push([language, code, highlightCode(code, language)]);
      },
    );
    writeTopLevelHtml(makeTreeSafe(tree), (key) => {
      const known = formulas.get(key);
      return known ? formulaHtml({ className: known[1], markup: known[2] }) : undefined;
    });
  }
  const typesetFormulas = [...formulas.values()].filter((known): known is TypesetFormula => known !== null);
  return { trees, highlights, formulas: typesetFormulas };
}
