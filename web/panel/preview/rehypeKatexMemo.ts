// rehype-katex, remembering what each formula rendered to. KaTeX's output depends only on the
// formula's text and its display mode, and a conversation repeats the same symbols often; typesetting
// and parsing KaTeX's HTML is the costliest step of the preview after the Markdown parse.
import type { Element, ElementContent, Parents, Root } from "hast";
import { toText } from "hast-util-to-text";
import rehypeKatex from "rehype-katex";
import { SKIP, visitParents } from "unist-util-visit-parents";
import { VFile } from "vfile";

const renderFormula = rehypeKatex() as (tree: Root, file: VFile) => void;
const rendered = new Map<string, ElementContent[]>();
const capacity = 4000;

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

function renderAlone(scope: Element): ElementContent[] {
  const tree: Root = { type: "root", children: [structuredClone(scope)] };
  renderFormula(tree, new VFile());
  return tree.children as ElementContent[];
}

/** The same transform as rehype-katex (default options), each distinct formula typeset once. */
export default function rehypeKatexMemo() {
  return (tree: Root) => {
    visitParents(tree, "element", (element, parents) => {
      const found = mathScope(element, parents[parents.length - 1]);
      if (!found) return undefined;
      const { scope, display } = found;
      const parent = scope === element ? parents[parents.length - 1] : parents[parents.length - 2];
      if (!parent) return undefined;
      const key = `${display ? "D" : "I"}${toText(scope, { whitespace: "pre" })}`;
      let result = rendered.get(key);
      if (!result) {
        result = renderAlone(scope);
        if (rendered.size >= capacity) rendered.clear();
        rendered.set(key, result);
      }
      // A copy: the caller may change the tree it gets (URLs are rewritten in place).
      parent.children.splice(parent.children.indexOf(scope), 1, ...structuredClone(result));
      return SKIP;
    });
  };
}
