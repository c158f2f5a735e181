// Formulas for the preview: KaTeX as rehype-katex applies it, each distinct formula typeset once,
// and its markup handed to the page as KaTeX wrote it. A formula is most of a long answer's elements
// (a short inline one is some forty); building each of them as a React element cost more than the
// rest of the page, while the browser's own HTML parser takes KaTeX's markup at once. The tree gets a
// placeholder (`formulaTag`) that markdownComponents draws as KaTeX's outer element with that markup.
import type { Element, ElementContent, Parents, Root } from "hast";
import { toText } from "hast-util-to-text";
import katex from "katex";
import rehypeKatex from "rehype-katex";
import { SKIP, visitParents } from "unist-util-visit-parents";
import { VFile } from "vfile";

export const formulaTag = "katex-formula";

/** A typeset formula: KaTeX's outer element as class and inner markup, or (when it failed) a tree. */
export type Typeset = { className: string; markup: string } | { nodes: ElementContent[] };

const renderWithRehype = rehypeKatex() as (tree: Root, file: VFile) => void;
const typeset = new Map<string, Typeset>();
const capacity = 4000;
// KaTeX's output for a formula it can render: one span holding everything else.
const outerSpan = /^<span class="(katex(?:-display)?)">([\s\S]*)<\/span>$/;

// The math elements rehype-katex takes, as it finds them: `$…$`, `$$…$$` and ```math fences.
function mathScope(element: Element, parent: Parents | undefined): { scope: Element; display: boolean } | undefined {
  const classes = Array.isArray(element.properties.className) ? element.properties.className : [];
  const languageMath = classes.includes("language-math");
  const display = classes.includes("math-display");
  if (!languageMath && !display && !classes.includes("math-inline")) return undefined;
  if (element.tagName === "code" && languageMath && parent?.type === "element" && parent.tagName === "pre") {
    return { scope: parent, display: true };
  }
  return { scope: element, display };
}

const formulaKey = (display: boolean, value: string) => (display ? "D" : "I") + value;

/** The typeset form of the formula behind `key` (made by this plugin), remembered. */
export function typesetFormula(key: string): Typeset {
  let result = typeset.get(key);
  if (result) return result;
  const display = key[0] === "D";
  const value = key.slice(1);
  let markup: string | undefined;
  try {
    markup = katex.renderToString(value, { displayMode: display, throwOnError: true });
  } catch {
    // rehype-katex's own handling of what KaTeX rejects (see below).
  }
  const outer = markup === undefined ? null : outerSpan.exec(markup);
  if (outer) {
    result = { className: outer[1], markup: outer[2] };
  } else {
    // A formula KaTeX rejects is drawn as rehype-katex draws it: an error rendering, as a tree.
    const tag = display ? "div" : "span";
    const className = display ? ["math", "math-display"] : ["math", "math-inline"];
    const tree: Root = { type: "root", children: [{ type: "element", tagName: tag, properties: { className }, children: [{ type: "text", value }] }] };
    renderWithRehype(tree, new VFile());
    result = { nodes: tree.children as ElementContent[] };
  }
  if (typeset.size >= capacity) typeset.clear();
  typeset.set(key, result);
  return result;
}

/** rehype-katex (default options), with each formula left as a placeholder for the page to draw. */
export default function rehypeKatexMemo() {
  return (tree: Root) => {
    visitParents(tree, "element", (element, parents) => {
      const found = mathScope(element, parents[parents.length - 1]);
      if (!found) return undefined;
      const { scope, display } = found;
      const parent = scope === element ? parents[parents.length - 1] : parents[parents.length - 2];
      if (!parent) return undefined;
      const key = formulaKey(display, toText(scope, { whitespace: "pre" }));
      const result = typesetFormula(key);
      const replacement: ElementContent[] =
        "nodes" in result
          ? structuredClone(result.nodes) // a copy: the caller may change the tree it gets
          : [{ type: "element", tagName: formulaTag, properties: { dataFormula: key }, children: [] }];
      parent.children.splice(parent.children.indexOf(scope), 1, ...replacement);
      return SKIP;
    });
  };
}
