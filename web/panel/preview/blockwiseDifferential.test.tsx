// The block-wise preview against its simple twin, one react-markdown render of the whole text, on
// the CommonMark examples, GFM cases, known hard cases and seeded random documents. Every difference
// fails, except those in `knownDifferences`.
import { render } from "@testing-library/react";
import commonmark from "commonmark-spec";
import Markdown from "react-markdown";
import { rehypePlugins, remarkPlugins } from "./blockRenderer";
import { convertRuns } from "./convertRuns";
import { markdownComponents } from "./markdownComponents";
import { MarkdownPreview } from "./MarkdownPreview";
import { receive, type RunConverter } from "./markdownWorkers";
import { randomDocument } from "./randomMarkdown";
import { ungroupedHtml } from "./previewGroups";
import { untilDrawn } from "./untilDrawn";

vi.mock("mermaid", () => ({
  default: { mermaidAPI: { reset: vi.fn() }, initialize: vi.fn(), render: vi.fn(async () => new Promise(() => {})) },
}));

// The workers' own work, done here; what comes back is copied as a message would be.
const inProcess: RunConverter = { convert: async (texts) => receive(structuredClone(convertRuns(texts))) };
const workers = vi.hoisted(() => ({ converter: null as RunConverter | null }));
vi.mock("./markdownWorkers", async (original) => ({
  ...(await original<typeof import("./markdownWorkers")>()),
  markdownWorkers: () => workers.converter,
}));

// Every place a run may end is a run's end here: long runs only join what these hold apart.
vi.mock("./splitBlocks", async (original) => {
  const module = await original<typeof import("./splitBlocks")>();
  return { ...module, splitBlocks: (markdown: string) => module.splitBlocks(markdown, 0) };
});

/** Differences accepted, by case name, with the reason. */
const knownDifferences: Record<string, string> = {};

// Many texts are drawn side by side in one render: a render's own cost is most of a short text's.
async function blockwise(contents: string[]): Promise<string[]> {
  const { container, unmount } = render(
    <>
      {contents.map((content, i) => (
        <MarkdownPreview key={i} content={content} />
      ))}
    </>,
  );
  const previews = [...container.querySelectorAll(":scope > .md-preview")];
  await untilDrawn(...previews);
  const html = previews.map((p) => ungroupedHtml(p));
  unmount();
  return html;
}

function whole(contents: string[]): string[] {
  const { container, unmount } = render(
    <>
      {contents.map((content, i) => (
        <div key={i}>
          <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
            {content}
          </Markdown>
        </div>
      ))}
    </>,
  );
  const html = [...container.children].map((c) => c.innerHTML);
  unmount();
  return html;
}

const fence = "```";
const gfm: Array<[string, string]> = [
  ["table with alignment and inline content", "| a | b | c |\n|:-|:-:|-:|\n| `x\\|y` | **b** | [l](/u) |\n| 1 |"],
  ["table interrupted by a block", "| a |\n|---|\n| 1 |\n> quote\n\nafter"],
  ["strikethrough, single and double tilde", "~~a~~ ~b~ ~~~c~~~"],
  ["task lists, tight and loose", "- [ ] a\n- [x] b\n\n- [X] c\n\n  more"],
  ["autolinks: www, http, email", "www.example.com/a, https://x.example/b?c=d. and me@mail.example"],
  ["footnotes: calls, repeats, undefined, definitions in order", "A[^2] B[^1] C[^2] D[^none]\n\n[^1]: one\n\n[^2]: two\n\n    indented paragraph"],
  ["footnote definition before its call", "[^x]: early\n\nText[^x]."],
];

// A table long enough to be cut into parts, its rows made by `row`.
const longTable = (head: string, row: (i: number) => string, rows = 300) => head + Array.from({ length: rows }, (_, i) => row(i)).join("\n");
const raggedRow = (i: number) =>
  i % 7 === 0 ? `| only ${i} |` : i % 11 === 0 ? `| 1 | 2 | 3 | 4 |` : `| \`x\\|y${i}\` | **b${i}** $x_${i}$ | [l](/u${i}) |`;

// A loose list long enough to be cut into parts, its items made by `item`.
const longList = (item: (i: number) => string, items = 300) => Array.from({ length: items }, (_, i) => item(i)).join("\n\n");

// Code long enough to be drawn in chunks (codeChunks.ts), with highlighting open across some of their ends.
const longCode = Array.from({ length: 3200 }, (_, i) => (i % 1300 === 480 ? 's = """open' : i % 1300 === 800 ? 'shut"""' : `x${i} = ${i} # c`)).join("\n");

// Texts that runs once drew otherwise than one whole render.
const hardCases: Array<[string, string]> = [
  ["a long loose list with nested blocks, then a paragraph", `${longList((i) => (i % 9 === 4 ? `- item **${i}**\n\n  more $x_${i}$\n\n  ${fence}js\n  let a = ${i};\n  ${fence}` : `- item ${i}\n  - nested [l](/u${i})`))}\n\nafter`],
  ["a long loose ordered list starting at 3, tight in places", longList((i) => (i % 5 === 0 ? `${i + 3}. one ${i}\n${i + 103}. two ${i}` : `${i + 3}. item ${i}`))],
  ["a long loose list with a task item in its last part", longList((i) => (i === 295 ? "- [x] done" : `- item ${i} text`))],
  ["a long loose list with two blank lines between some items, and CRLF", longList((i) => `* item ${i}` + (i % 3 === 0 ? "\n" : "")).replace(/\n/g, "\r\n")],
  ["a long table after a paragraph, with inline content and ragged rows", `Intro\n\n${longTable("| a | b | c |\n|:-|:-:|-:|\n", raggedRow)}\n\nafter`],
  ["a long table with CRLF line endings, at the end", longTable("| a | b |\n|---|---|\n", (i) => `| ${i} | *w${i}* |`).replace(/\n/g, "\r\n")],
  ["a long table calling a definition and footnotes", `${longTable("| a | b |\n|---|---|\n", (i) => (i % 40 === 5 ? `| [ref] | note[^n${i}] |` : `| ${i} | [ref] |`))}\n\n[ref]: /r\n\n[^n5]: five\n\n[^n45]: forty-five`],
  [
    "a paragraph on one long line after a paragraph, with a formula, strong text and a link defined in a later run",
    // (Each kind of pairing mark in one place only: a part ends only where none is on both sides.)
    `Intro\n\n${Array.from({ length: 9000 }, (_, i) => (i === 100 ? `w${i} **b** $x^2$` : i === 8500 ? "[ref] w" : `w${i}`)).join(" ")}\n\n[ref]: /r "R"`,
  ],
  ["a long table with a footnote call near its end", `${longTable("| a | b |\n|---|---|\n", (i) => (i === 290 ? "| x[^f] | y |" : `| ${i} | z |`))}\n\n[^f]: the note`],
  ["a fence opened in a list item, closed at the margin", `- item\n  ${fence}\n  code\n${fence}\ntext\n\nmore`],
  ["a fence line inside an HTML block", `<div>\n${fence}\n</div>\n\npara\n\n${fence}\nx\n${fence}`],
  ["display math opened on a line with text", "$$ a\n\nb $$\n\nc"],
  ["display math with a closing text after", "$$\nx\n$$ tail\n\ny\n\n$$\nz\n$$"],
  ["inline double-dollar math", "a $$b$$ c\n\n$$x$$\n\nd"],
  ["display math in a list item", "- $$\n  a\n\n  b\n  $$\n\nafter"],
  ["a label with an escaped bracket", "[a\\]b]\n\n[a\\]b]: /u"],
  ["a definition after a list marker", "[li]\n\n- [li]: /list"],
  ["a definition after a quote marker", "[q]\n\n> [q]: /quote"],
  ["a label with an escape", "[a\\*b]\n\n[a\\*b]: /esc"],
  ["a label with an entity", "[a&amp;b]\n\n[a&amp;b]: /ent"],
  ["a footnote label with an entity", "x[^a&amp;b]\n\n[^a&amp;b]: note"],
  ["empty fenced blocks", `${fence}\n${fence}\n\n${fence}js\n${fence}\n\n~~~\n~~~`],
  ["code language words", `${fence}foo+bar\nx\n${fence}\n\n${fence}föö\ny\n${fence}\n\n${fence}c++\nz\n${fence}`],
  ["an unclosed bracket in code", `${fence}json\n[\n  1,\n  2\n${fence}\n\ntext [a]\n\n[a]: /u`],
  ["a footnote calling one defined in another run", "A[^o]\n\n[^o]: outer[^i]\n\n[^i]: inner"],
  ["lists separated by blank lines", "- a\n\n- b\n\n\n- c\n\npara\n\n1. x\n\n2. y"],
  ["a fenced block long enough for chunks, a string open across their ends", `Intro\n\n${fence}python\n${longCode}\n${fence}\n\nafter`],
  ["a long line of formulas, a line with some rejected, math fences, one rejected", "$x_1$ and y $$b$$ ".repeat(600) + "\n\n" + "$x$ $\\frac{1}{$ ".repeat(100) + `\n\n${fence}math\n\\sqrt{2}\n${fence}\n\n${fence}math\n\\begin{x}\n${fence}`],
  ["many runs, drawn in groups, calling a definition and a note at the end", Array.from({ length: 60 }, (_, i) => `## Part ${i}\n\nText ${i} [r]${i % 20 === 7 ? "[^n]" : ""}.\n\n---`).join("\n\n") + "\n\n[r]: /r\n\n[^n]: note"],
];

/** The cases among `cases` that the two renders draw differently, apart from the known ones. */
async function differences(cases: Array<[string, string]>): Promise<Array<{ name: string; content: string }>> {
  const found: Array<{ name: string; content: string }> = [];
  const compared = cases.filter(([name]) => !(name in knownDifferences));
  for (let at = 0; at < compared.length; at += 50) {
    const chunk = compared.slice(at, at + 50);
    const contents = chunk.map(([, content]) => content);
    const [got, want] = [await blockwise(contents), whole(contents)];
    chunk.forEach(([name, content], i) => {
      if (got[i] !== want[i]) found.push({ name, content });
    });
  }
  return found;
}

describe.each([
  ["on the page", null],
  ["with workers", inProcess],
])("block-wise preview %s draws what one whole render draws", (_where, converter) => {
  beforeEach(() => {
    workers.converter = converter;
  });
  afterAll(() => {
    workers.converter = null;
  });

  it("for every CommonMark example", async () => {
    const examples = commonmark.tests;
    expect(examples.length).toBeGreaterThan(600);
    expect(await differences(examples.map((e) => [`commonmark ${e.number}`, e.markdown]))).toEqual([]);
  }, 60000);

  it.each([...gfm, ...hardCases])("for %s", async (_name, content) => {
    expect(await blockwise([content])).toEqual(whole([content]));
  });

  it("for seeded random documents", async () => {
    const seeds = 1000;
    const base = converter ? 100000 : 0;
    const cases = Array.from({ length: seeds }, (_, i): [string, string] => [`random ${base + i}`, randomDocument(base + i)]);
    expect(await differences(cases)).toEqual([]);
  }, 120000);
});
