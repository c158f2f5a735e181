import type { Root } from "hast";
import rehypeKatex from "rehype-katex";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import rehypeKatexMemo from "./rehypeKatexMemo";

const toHast = unified().use(remarkParse).use(remarkGfm).use(remarkMath).use(remarkRehype, { allowDangerousHtml: true });

function typeset(markdown: string, plugin: typeof rehypeKatexMemo | typeof rehypeKatex): Root {
  const tree = toHast.runSync(toHast.parse(markdown)) as Root;
  return unified().use(plugin).runSync(tree) as Root;
}

describe("rehypeKatexMemo", () => {
  it.each([
    ["inline and display", "Let $x_i^2$ be.\n\n$$\n\\int_0^1 x\\,dx\n$$\n"],
    ["the same formula inline and displayed, twice each", "$a+b$ and $a+b$\n\n$$\na+b\n$$\n\n$$\na+b\n$$\n"],
    ["a math fence", "```math\n\\frac{1}{2}\n```\n"],
    ["a formula KaTeX rejects", "$\\frac{1}{$ then $\\undefinedmacro$"],
    ["math inside a table and a list", "| f |\n|---|\n| $e^x$ |\n\n- $\\sqrt{2}$\n"],
  ])("typesets %s as rehype-katex does", (_name, markdown) => {
    // Twice: the second run comes from what the first remembered.
    expect(typeset(markdown, rehypeKatexMemo)).toEqual(typeset(markdown, rehypeKatex));
    expect(typeset(markdown, rehypeKatexMemo)).toEqual(typeset(markdown, rehypeKatex));
  });

  it("hands out a copy, so a changed tree leaves the next render alone", () => {
    const first = typeset("$y$", rehypeKatexMemo);
    (first.children[0] as { children: unknown[] }).children.length = 0;
    expect(typeset("$y$", rehypeKatexMemo)).toEqual(typeset("$y$", rehypeKatex));
  });
});
