// Formulas as rehype-katex finds and typesets them, without the page: the workers typeset the
// formulas of the runs they parse (convertRuns.ts), the page those it parses itself (rehypeKatexMemo.ts).
import type { Element, ElementContent, Nodes, Parents } from "hast";
import { toText } from "hast-util-to-text";
import katex from "katex";
import { SKIP, visitParents } from "unist-util-visit-parents";

/** The placeholder element a typeset formula leaves in the tree (drawn by Formula.tsx). */
export const formulaTag = "katex-formula";

/** The placeholder that stands for the typeset formula behind `key`. */
export const formulaPlaceholder = (key: string): Element => ({ type: "element", tagName: formulaTag, properties: { dataFormula: key }, children: [] });

/** KaTeX's output for a formula: its outer element's class and the markup inside it. */
export type Markup = { className: string; markup: string };

// KaTeX's output for a formula it can render: one span holding everything else.
const outerSpan = /^<span class="(katex(?:-display)?)">([\s\S]*)<\/span>$/;

/**
 * The formula `element` stands for, as rehype-katex takes it (`$…$`, `$$…$$`, ```math fences): the
 * element it replaces and its key (display mode and text), or undefined when it is no formula.
 */
export function findFormula(element: Element, parent: Parents | undefined): { scope: Element; key: string } | undefined {
  const classes = Array.isArray(element.properties.className) ? element.properties.className : [];
  const languageMath = classes.includes("language-math");
  let display = classes.includes("math-display");
  if (!languageMath && !display && !classes.includes("math-inline")) return undefined;
  let scope = element;
  if (element.tagName === "code" && languageMath && parent?.type === "element" && parent.tagName === "pre") {
    scope = parent;
    display = true;
  }
  return { scope, key: (display ? "D" : "I") + toText(scope, { whitespace: "pre" }) };
}

/**
 * Replaces each formula of `tree` (see findFormula) by what `replace` gives for its key, or leaves it
 * where that is undefined; `other` sees every element that is no formula nor inside one. The
 * formulas of one parent are replaced in one pass over its children: a paragraph may hold
 * thousands of them.
 */
export function replaceFormulas(
  tree: Nodes,
  replace: (key: string) => ElementContent[] | undefined,
  other?: (element: Element, parent: Parents | undefined) => void,
) {
  const replaced = new Map<Parents, Map<ElementContent, ElementContent[]>>();
  visitParents(tree, "element", (element, parents) => {
    const parent = parents[parents.length - 1];
    const found = findFormula(element, parent);
    if (!found) {
      other?.(element, parent);
      return undefined;
    }
    const holder = found.scope === element ? parent : parents[parents.length - 2];
    const replacement = holder && replace(found.key);
    if (replacement) {
      const inHolder = replaced.get(holder) ?? new Map<ElementContent, ElementContent[]>();
      inHolder.set(found.scope, replacement);
      replaced.set(holder, inHolder);
    }
    return SKIP;
  });
  for (const [holder, inHolder] of replaced) {
    holder.children = holder.children.flatMap((child) => inHolder.get(child as ElementContent) ?? [child]) as typeof holder.children;
  }
}

/** A typeset formula as HTML: KaTeX's outer element holding its markup. */
export const formulaHtml = ({ className, markup }: Markup) => `<span class="${className}">${markup}</span>`;

export const isDisplayFormula = (key: string) => key[0] === "D";
export const formulaText = (key: string) => key.slice(1);

/** KaTeX's markup for the formula behind `key`, or undefined when KaTeX rejects it. */
export function katexMarkup(key: string): Markup | undefined {
  let markup: string;
  try {
    markup = katex.renderToString(formulaText(key), { displayMode: isDisplayFormula(key), throwOnError: true });
  } catch {
    return undefined;
  }
  const outer = outerSpan.exec(markup);
  return outer ? { className: outer[1], markup: outer[2] } : undefined;
}
