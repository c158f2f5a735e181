import { render } from "@testing-library/react";
import Markdown from "react-markdown";
import rehypeKatex from "rehype-katex";
import { markdownComponents } from "./markdownComponents";
import { remarkPlugins } from "./markdownPipeline";
import rehypeKatexMemo from "./rehypeKatexMemo";

vi.mock("mermaid", () => ({ default: { mermaidAPI: { reset: vi.fn() }, initialize: vi.fn(), render: vi.fn() } }));

// The page's DOM for `markdown`, style attributes written the one way the DOM writes them (React sets
// styles property by property, KaTeX's markup has them as written).
function dom(markdown: string, plugin: typeof rehypeKatexMemo | typeof rehypeKatex): string {
  const { container, unmount } = render(
    <Markdown remarkPlugins={remarkPlugins} rehypePlugins={[plugin]} components={markdownComponents}>
      {markdown}
    </Markdown>,
  );
  for (const element of container.querySelectorAll<HTMLElement>("[style]")) element.setAttribute("style", element.style.cssText);
  const html = container.innerHTML;
  unmount();
  return html;
}

describe("rehypeKatexMemo", () => {
  it.each([
    ["inline and display", "Let $x_i^2$ be.\n\n$$\n\\int_0^1 \\sqrt{x}\\,dx\n$$\n"],
    ["the same formula inline and displayed, twice each", "$a+b$ and $a+b$\n\n$$\na+b\n$$\n\n$$\na+b\n$$\n"],
    ["a math fence", "```math\n\\frac{1}{2}\n```\n"],
    ["formulas KaTeX rejects", "$\\frac{1}{$ then $\\undefinedmacro$\n\n$$\n\\begin{x}\n$$\n"],
    ["math inside a table and a list", "| f |\n|---|\n| $e^x$ |\n\n- $\\sqrt{2}$\n"],
    ["many formulas in one paragraph, rejected ones among them", "$a$ b " + "$x_1$ $\\frac{1}{$ y ".repeat(300) + "\n"],
  ])("draws %s as rehype-katex does", (_name, markdown) => {
    const expected = dom(markdown, rehypeKatex);
    // Twice: the second time from what the first remembered.
    expect(dom(markdown, rehypeKatexMemo)).toBe(expected);
    expect(dom(markdown, rehypeKatexMemo)).toBe(expected);
  });
});
