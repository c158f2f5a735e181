import { render } from "@testing-library/react";
import Markdown from "react-markdown";
import { rehypePlugins, remarkPlugins } from "../preview/blockRenderer";
import { markdownComponents } from "../preview/markdownComponents";
import { MarkdownPreview } from "../preview/MarkdownPreview";
import { articleBaseStyle, articleTagStyles, codeInPreStyle, inlineCodeStyle } from "./articleStyles";
import { buildArticleHtml } from "./buildArticleHtml";
import { untilDrawn } from "../preview/untilDrawn";

vi.mock("mermaid", () => ({
  default: { mermaidAPI: { reset: vi.fn() }, initialize: vi.fn(), render: vi.fn(async (id: string) => ({ svg: `<svg id="${id}"><g></g></svg>` })) },
}));

const inline = "display: inline;";

async function renderedPreview(markdown: string): Promise<Element> {
  const { container } = render(<MarkdownPreview content={markdown} />);
  const preview = container.querySelector(".md-preview")!;
  await untilDrawn(preview);
  return preview;
}

/** Builds the article from a rendered preview and reads it back with an HTML parser. */
async function article(markdown: string): Promise<{ section: Element; preview: Element }> {
  const preview = await renderedPreview(markdown);
  const html = buildArticleHtml(preview);
  const doc = new DOMParser().parseFromString(html, "text/html");
  expect(doc.body.children).toHaveLength(1);
  return { section: doc.body.firstElementChild!, preview };
}

const elementChildren = (el: Element) => [...el.children].map((c) => c.tagName.toLowerCase());

describe("buildArticleHtml list items", () => {
  it("wraps a loose item's paragraph in two inline spans and leaves no p in items", async () => {
    const { section } = await article("- first\n\n- second\n");
    expect(section.querySelector("li p")).toBeNull();
    const items = section.querySelectorAll("li");
    expect(items).toHaveLength(2);
    for (const [li, text] of [...items].map((li, i) => [li, ["first", "second"][i]] as const)) {
      expect(li.getAttribute("style")).toBe(articleTagStyles.li);
      const outer = li.querySelector(":scope > span")!;
      expect(outer.getAttribute("style")).toBe(inline);
      const inner = outer.querySelector(":scope > span")!;
      expect(inner.getAttribute("style")).toBe(inline);
      expect(inner.textContent).toBe(text);
    }
  });

  it.each([
    ["bullet", "- parent\n  - child a\n  - child b\n", "ul"],
    ["numbered", "1. parent\n   1. child a\n   2. child b\n", "ol"],
  ])("keeps a nested %s list unwrapped after the item's wrapped text", async (_name, markdown, listTag) => {
    const { section } = await article(markdown);
    const parent = section.querySelector(`${listTag} > li`)!;
    const kids = [...parent.childNodes];
    const nestedAt = kids.findIndex((n) => n.nodeName.toLowerCase() === listTag);
    expect(nestedAt).toBe(1);
    const before = kids[0] as Element;
    expect(before.tagName.toLowerCase()).toBe("span");
    expect(before.getAttribute("style")).toBe(inline);
    expect(before.textContent!.trim()).toBe("parent");
    // Whatever follows the nested list is wrapped too: no bare text is left in the item.
    for (const node of kids.slice(nestedAt + 1)) expect(node.nodeName.toLowerCase()).toBe("span");

    const nested = kids[nestedAt] as Element;
    expect(nested.getAttribute("style")).toBe(articleTagStyles[listTag]);
    const childItems = nested.querySelectorAll(":scope > li");
    expect(childItems).toHaveLength(2);
    for (const li of childItems) {
      expect(elementChildren(li)).toEqual(["span"]);
      expect(li.firstElementChild!.getAttribute("style")).toBe(inline);
    }
  });

  it("wraps a task item's checkbox and text together and leaves the checkbox unstyled", async () => {
    const { section } = await article("- [x] done item\n");
    const li = section.querySelector("li")!;
    expect(elementChildren(li)).toEqual(["span"]);
    const span = li.firstElementChild!;
    const box = span.querySelector("input[type=checkbox]")!;
    expect(box.getAttribute("style")).toBeNull();
    expect(span.textContent!.trim()).toBe("done item");
  });
});

describe("buildArticleHtml styles", () => {
  it.each([
    ["center", "|:-:|", "center"],
    ["right", "|--:|", "right"],
    ["none", "|---|", "left"],
  ])("puts the tag style before a cell's own alignment (%s)", async (_name, delimiter, expected) => {
    const { section } = await article(`| h |\n${delimiter}\n| d |\n`);
    const th = section.querySelector("th") as HTMLElement;
    const td = section.querySelector("td") as HTMLElement;
    expect(th.getAttribute("style")!.startsWith(articleTagStyles.th)).toBe(true);
    expect(td.getAttribute("style")!.startsWith(articleTagStyles.td)).toBe(true);
    expect(th.style.textAlign).toBe(expected);
    expect(section.querySelector("table")!.getAttribute("style")).toBe(articleTagStyles.table);
    expect(section.querySelector("thead, tbody, tr")!.getAttribute("style")).toBeNull();
  });

  it("styles a highlighted block's pre and code and leaves its label and tokens without colours", async () => {
    const { section } = await article("```python\ndef f(x):\n    return x\n```\n");
    const block = section.querySelector(".md-code")!;
    expect(block.getAttribute("style")).toBeNull();
    const label = block.querySelector(".md-code__lang")!;
    expect(label.getAttribute("style")).toBeNull();
    expect(label.nextElementSibling!.tagName).toBe("PRE");
    expect(block.querySelector("pre")!.getAttribute("style")).toBe(articleTagStyles.pre);
    expect(block.querySelector("pre > code")!.getAttribute("style")).toBe(codeInPreStyle);
    const tokens = [...block.querySelectorAll("code span")];
    expect(tokens.length).toBeGreaterThan(0);
    for (const token of tokens) {
      expect(token.className).toMatch(/^hljs-/);
      expect(token.getAttribute("style")).toBeNull();
    }
  });

  it("holds a long code block's code as one block, without the preview's chunks", async () => {
    const code = Array.from({ length: 1500 }, (_, i) => `x${i} = ${i}`).join("\n");
    const { section, preview } = await article("```python\n" + code + "\n```\n");
    expect(preview.querySelectorAll("pre > code > .md-code__chunk").length).toBeGreaterThan(0);
    const block = section.querySelector("pre > code")!;
    expect(block.textContent).toBe(code);
    expect([...block.children].every((token) => /^hljs-/.test(token.className) && token.getAttribute("style") === null)).toBe(true);
  });

  it("gives inline code the grey inline style", async () => {
    const { section } = await article("run `make` now");
    expect(section.querySelector("p > code")!.getAttribute("style")).toBe(inlineCodeStyle);
  });

  it.each([
    ["# One", "h1"],
    ["## Two", "h2"],
    ["###### Six", "h6"],
    ["> quoted", "blockquote"],
    ["**bold**", "strong"],
    ["*it*", "em"],
    ["[l](https://example.com)", "a"],
    ["a\n\n---\n\nb", "hr"],
    ["![alt](pic.png)", "img"],
  ])("styles %j by its tag", async (markdown, tag) => {
    const { section } = await article(markdown);
    expect(section.querySelector(tag)!.getAttribute("style")).toBe(articleTagStyles[tag]);
  });

  it("adds nothing to the markup of formulas, diagrams and thinking blocks", async () => {
    const markdown = "$a^2$\n\n$$\nb\n$$\n\n```thinking\nhmm\n```\n\n```mermaid\ngraph TD\n```\n";
    const preview = await renderedPreview(markdown);
    await vi.waitFor(() => expect(preview.querySelector(".md-mermaid svg")).not.toBeNull());
    const section = new DOMParser().parseFromString(buildArticleHtml(preview), "text/html").body.firstElementChild!;
    const styles = (root: Element, selector: string) =>
      [...root.querySelectorAll(selector)].map((el) => el.getAttribute("style"));
    for (const selector of [".katex *", ".md-thinking", ".md-mermaid, .md-mermaid *"]) {
      expect(styles(section, selector)).toEqual(styles(preview, selector));
    }
    expect(section.querySelectorAll(".katex").length).toBe(2);
  });
});

describe("buildArticleHtml wrapper", () => {
  it("wraps everything in a section whose style holds the whole base style", async () => {
    const { section } = await article("# Title\n\ntext");
    expect(section.tagName).toBe("SECTION");
    expect(section.getAttribute("style")).toBe(articleBaseStyle);
    const style = (section as HTMLElement).style;
    expect(style.getPropertyValue("font-size")).toBe("15px");
    expect(style.getPropertyValue("line-height")).toBe("1.75");
    expect(style.getPropertyValue("color")).toMatch(/^(#2b2b2b|rgb\(43, 43, 43\))$/);
    expect(style.getPropertyValue("font-family")).toContain('"Helvetica Neue"');
    expect(style.getPropertyValue("font-family")).toContain('"PingFang SC"');
    expect(style.getPropertyValue("word-break")).toBe("break-word");
    expect(elementChildren(section)).toEqual(["h1", "p"]);
  });

  it("leaves the preview itself unchanged", async () => {
    const preview = await renderedPreview("- a\n\n- b\n\n| x |\n|:-:|\n| y |\n\n`c`");
    const before = preview.outerHTML;
    buildArticleHtml(preview);
    expect(preview.outerHTML).toBe(before);
  });
});

describe("buildArticleHtml of a long preview", () => {
  it("holds the blocks a long preview draws in groups, as one whole render gives them", async () => {
    const markdown = Array.from({ length: 1500 }, (_, i) => (i % 3 ? `段落 ${i}，**粗体**。` : `## 标题 ${i}`)).join("\n\n");
    const preview = await renderedPreview(markdown);
    expect(preview.querySelector(".md-preview__group")).not.toBeNull();
    const whole = render(<Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>{markdown}</Markdown>);
    const root = document.createElement("div");
    root.className = "md-preview";
    root.append(...[...whole.container.childNodes].map((node) => node.cloneNode(true)));
    expect(buildArticleHtml(preview)).toBe(buildArticleHtml(root));
  });
});
