import { typesetFormula } from "./rehypeKatexMemo";

export interface FormulaProps {
  /** The formula's key, left by rehypeKatexMemo in its placeholder. */
  "data-formula"?: string;
}

/** A formula as KaTeX typeset it: its outer element, holding KaTeX's markup. */
export function Formula({ "data-formula": key = "" }: FormulaProps) {
  const result = typesetFormula(key);
  // Placeholders stand only for formulas KaTeX rendered; the others stay trees.
  if ("nodes" in result) return null;
  // KaTeX escapes the formula's text; the markup is its own.
  return <span className={result.className} dangerouslySetInnerHTML={{ __html: result.markup }} />;
}
