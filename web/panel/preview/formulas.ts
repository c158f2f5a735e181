// Formulas as rehype-katex finds and typesets them, without the page: the workers typeset the
// formulas of the runs they parse (convertRuns.ts), the page those it parses itself (rehypeKatexMemo.ts).
import type { Element, Parents } from "hast";
import { toText } from "hast-util-to-text";
import katex from "katex";

/** The placeholder element a typeset formula leaves in the tree (drawn by Formula.tsx). */
export const formulaTag = "katex-formula";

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
