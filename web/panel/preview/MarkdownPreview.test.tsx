import { render } from "@testing-library/react";
import hljs from "highlight.js/lib/core";
import katex from "katex";
import { MarkdownPreview } from "./MarkdownPreview";

vi.mock("mermaid", () => ({
  default: {
    mermaidAPI: { reset: vi.fn() },
    initialize: vi.fn(),
    render: vi.fn(async (id: string) => ({ svg: `<svg id="${id}"></svg>` })),
  },
}));

function preview(content: string): HTMLElement {
  const { container } = render(<MarkdownPreview content={content} />);
  const root = container.firstElementChild as HTMLElement;
  expect(root).toHaveClass("md-preview");
  return root;
}

const fence = (word: string, body: string) => "```" + word + "\n" + body + "\n```\n";

// The DOM serialises attribute-free text differently from highlight.js (quotes), so compare parsed forms.
function asDom(html: string): string {
  const el = document.createElement("code");
  el.innerHTML = html;
  return el.innerHTML;
}

describe("MarkdownPreview extensions", () => {
  it("renders tables with the cell alignment of the delimiter row", () => {
    const root = preview("| a | b | c |\n|:-:|--:|---|\n| 1 | 2 | 3 |\n");
    const heads = root.querySelectorAll("table thead th");
    expect([...heads].map((th) => (th as HTMLElement).style.textAlign)).toEqual(["center", "right", ""]);
    expect(root.querySelectorAll("table tbody td")).toHaveLength(3);
  });

  it("renders task lists with disabled checkboxes", () => {
    const root = preview("- [x] done\n- [ ] open\n");
    const items = root.querySelectorAll("li.task-list-item");
    expect(items).toHaveLength(2);
    const boxes = [...root.querySelectorAll<HTMLInputElement>("li input[type=checkbox]")];
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([
      [true, true],
      [false, true],
    ]);
  });

  it.each([
    ["strikethrough", "a ~~gone~~ b", "del", "gone"],
    ["autolink", "see https://example.com/x now", 'a[href="https://example.com/x"]', "https://example.com/x"],
    ["footnote reference", "Text[^n]\n\n[^n]: The note.", "sup a[data-footnote-ref]", "1"],
    ["footnote section", "Text[^n]\n\n[^n]: The note.", "section[data-footnotes] li", "The note."],
  ])("renders %s", (_name, markdown, selector, text) => {
    const el = preview(markdown).querySelector(selector);
    expect(el).not.toBeNull();
    expect(el!.textContent).toContain(text);
  });
});

describe("MarkdownPreview formulas", () => {
  it.each([
    ["inline formula", "area $a^2$ here", false],
    ["two single dollar signs on one line", "costs $5 and $10 in total", false],
    ["display formula", "$$\n\\sum_i x_i\n$$\n", true],
    ["math fence", fence("math", "E = mc^2"), true],
  ])("renders a %s through KaTeX", (_name, markdown, display) => {
    const root = preview(markdown);
    expect(root.querySelector(".katex")).not.toBeNull();
    expect(root.querySelector(".katex-display") !== null).toBe(display);
    expect(root.querySelector("pre, .md-code, code")).toBeNull();
  });

  it("keeps the text between two dollar signs as the formula", () => {
    const annotation = preview("costs $5 and $10").querySelector('annotation[encoding="application/x-tex"]');
    expect(annotation?.textContent).toBe("5 and ");
  });

  it("shows a formula KaTeX cannot parse without breaking the rest", async () => {
    const root = preview("bad $\\frac{1}{$ formula\n\nnext paragraph");
    // The second paragraph may come in a later slice on a slow machine.
    await vi.waitFor(() => expect(root.textContent).toContain("next paragraph"));
    expect(root.querySelector(".katex, .katex-error")).not.toBeNull();
  });
});

describe("MarkdownPreview code", () => {
  // Samples that automatic detection would colour differently, so each row shows the word was honoured.
  const samples = { python: "a = 1", bash: "export A=1", json: "[true, false]", script: "a = 1" };

  // [fence word, label shown, definition that highlights it; null = automatic detection]
  it.each([
    ["Python", "python", "python", samples.python],
    ["py", "py", "python", samples.python],
    ["sh", "sh", "bash", samples.bash],
    ["zsh", "zsh", "bash", samples.bash],
    ["shell-session", "shell", "bash", samples.bash],
    ["jsonc", "jsonc", "json", samples.json],
    ["JS", "js", "javascript", samples.script],
    ["tsx", "tsx", "typescript", samples.script],
    ["c++", "c", null, "int main() { return 0; }"],
    ["rust", "rust", null, samples.python],
    ["Föö_2-x", "föö_2", null, samples.python],
  ])("fence word %s is labelled %s and highlighted as %s", (word, label, definition, code) => {
    const root = preview(fence(word, code));
    const block = root.querySelector(".md-code")!;
    expect(block.querySelector(".md-code__lang")?.textContent).toBe(label);
    const codeEl = block.querySelector("pre > code")!;
    expect(codeEl.getAttribute("class")).toBeNull();
    const expected = definition ? hljs.highlight(code, { language: definition }) : hljs.highlightAuto(code);
    expect(codeEl.innerHTML).toBe(asDom(expected.value));
    if (definition) {
      expect(codeEl.innerHTML).toContain('class="hljs-');
      expect(codeEl.innerHTML).not.toBe(asDom(hljs.highlightAuto(code).value));
    }
  });

  it.each([
    ["a fenced block without language word", fence("", "x = 1\nprint(x)")],
    ["an indented block", "text\n\n    x = 1\n    print(x)\n"],
  ])("renders %s as an unlabelled, auto-detected code block", (_name, markdown) => {
    const block = preview(markdown).querySelector(".md-code")!;
    expect(block.querySelector(".md-code__lang")).toBeNull();
    expect(block.querySelector("pre > code")!.innerHTML).toBe(asDom(hljs.highlightAuto("x = 1\nprint(x)").value));
  });

  it("drops the trailing line break and escapes the code text", () => {
    const code = preview(fence("js", '<script>alert("x")</script>')).querySelector("pre code")!;
    expect(code.querySelector("script")).toBeNull();
    expect(code.textContent).toBe('<script>alert("x")</script>');
  });

  it.each([
    ["inline code", "use `npm run build` now", "npm run build"],
    ["an empty fenced block without language word", "```\n```\n", ""],
  ])("renders %s as a plain code element", (_name, markdown, text) => {
    const root = preview(markdown);
    const code = root.querySelector("code")!;
    expect(code.textContent).toBe(text);
    expect(code.closest("pre, .md-code")).toBeNull();
    expect(root.querySelector("pre, .md-code")).toBeNull();
  });

  it("leaves no pre outside code blocks", () => {
    const root = preview(
      [fence("py", "x = 1"), "    indented\n", fence("math", "x"), "$$\ny\n$$\n", fence("thinking", "hmm")].join("\n"),
    );
    const pres = [...root.querySelectorAll("pre")];
    expect(pres).toHaveLength(2);
    for (const pre of pres) expect(pre.parentElement).toHaveClass("md-code");
  });
});

describe("MarkdownPreview text safety and blocks", () => {
  it("shows HTML written in the text literally", () => {
    const root = preview("this is <b>bold</b> text");
    expect(root.querySelector("b")).toBeNull();
    expect(root.textContent).toContain("<b>bold</b>");
  });

  it.each([
    ["javascript:alert(1)", ""],
    ["JavaScript:alert(1)", ""],
    ["https://example.com/a", "https://example.com/a"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["docs/readme.md", "docs/readme.md"],
  ])("link address %s becomes %j", (href, expected) => {
    const link = preview(`[x](${href})`).querySelector("a")!;
    expect(link.getAttribute("href")).toBe(expected);
    expect(link.getAttribute("target")).toBeNull();
  });

  it("shows a thinking block literally without its final line break", () => {
    const root = preview(fence("thinking", "**not bold**\n  - not a list\nlast"));
    const box = root.querySelector(".md-thinking")!;
    expect(box.textContent).toBe("**not bold**\n  - not a list\nlast");
    expect(box.querySelector("strong, li")).toBeNull();
    expect(root.querySelector(".md-code, pre")).toBeNull();
  });

  it("hands a mermaid block to the diagram component", async () => {
    const root = preview(fence("mermaid", "graph TD; A-->B"));
    expect(root.querySelector(".md-mermaid")).not.toBeNull();
    expect(root.querySelector(".md-code")).toBeNull();
    await vi.waitFor(() => expect(root.querySelector(".md-mermaid svg")).not.toBeNull());
  });
});

describe("MarkdownPreview re-rendering", () => {
  it("runs the pipeline again only when the text changes", () => {
    const typeset = vi.spyOn(katex, "renderToString");
    const { rerender, container } = render(<MarkdownPreview content="a $x$ b" />);
    expect(typeset).toHaveBeenCalledTimes(1);
    rerender(<MarkdownPreview content="a $x$ b" />);
    expect(typeset).toHaveBeenCalledTimes(1);
    rerender(<MarkdownPreview content="a $y$ b" />);
    expect(typeset).toHaveBeenCalledTimes(2);
    expect(container.querySelector("annotation")!.textContent).toBe("y");
    typeset.mockRestore();
  });
});
