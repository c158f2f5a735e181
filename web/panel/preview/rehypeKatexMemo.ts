// Formulas for the preview: KaTeX as rehype-katex applies it, each distinct formula typeset once,
// and its markup handed to the page as KaTeX wrote it. A formula is most of a long answer's elements
// (a short inline one is some forty); building each of them as a React element cost more than the
// rest of the page, while the browser's own HTML parser takes KaTeX's markup at once. The tree gets a
// placeholder (`formulaTag`) that markdownComponents draws as KaTeX's outer element with that markup.
import type { ElementContent, Root } from "hast";
import rehypeKatex from "rehype-katex";
import { VFile } from "vfile";
import { formulaPlaceholder, formulaTag, formulaText, isDisplayFormula, katexMarkup, replaceFormulas, type Markup } from "./formulas";

export { formulaTag };

/** A typeset formula: KaTeX's markup, or (where KaTeX rejected it) rehype-katex's error rendering. */
export type Typeset = Markup | { nodes: ElementContent[] };

const renderWithRehype = rehypeKatex() as (tree: Root, file: VFile) => void;
const typeset = new Map<string, Typeset>();
const capacity = 4000;

/** Keeps the typeset form of the formula behind `key`: the page's own, or markup a worker made with katexMarkup. */
export function rememberFormula(key: string, result: Typeset) {
  if (typeset.size >= capacity) typeset.clear();
  typeset.set(key, result);
}

/** The typeset form of the formula behind `key` (see findFormula), remembered. */
export function typesetFormula(key: string): Typeset {
  const known = typeset.get(key);
  if (known) return known;
  let result: Typeset | undefined = katexMarkup(key);
  if (!result) {
    // What KaTeX rejects is drawn as rehype-katex draws it, which depends only on the text and mode.
    const display = isDisplayFormula(key);
    const className = display ? ["math", "math-display"] : ["math", "math-inline"];
    const tree: Root = {
      type: "root",
      children: [{ type: "element", tagName: display ? "div" : "span", properties: { className }, children: [{ type: "text", value: formulaText(key) }] }],
    };
    renderWithRehype(tree, new VFile());
    result = { nodes: tree.children as ElementContent[] };
  }
  rememberFormula(key, result);
  return result;
}

/** rehype-katex (default options), with each formula left as a placeholder for the page to draw. */
export default function rehypeKatexMemo() {
  return (tree: Root) => {
    replaceFormulas(tree, (key) => {
      const result = typesetFormula(key);
      return "nodes" in result
        ? structuredClone(result.nodes) // a copy: the caller may change the tree it gets
        : [formulaPlaceholder(key)];
    });
  };
}
