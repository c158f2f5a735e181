import { act, render } from "@testing-library/react";
import { Fragment, Profiler } from "react";
import Markdown from "react-markdown";
import { BlockRenderer, rehypePlugins, remarkPlugins } from "./blockRenderer";
import { convertRuns } from "./convertRuns";
import { markdownComponents } from "./markdownComponents";
import { markdownParser } from "./markdownPipeline";
import { MarkdownPreview } from "./MarkdownPreview";
import { receive, type RunConverter } from "./markdownWorkers";
import { splitBlocks } from "./splitBlocks";
import { ungroupedHtml } from "./previewGroups";
import { untilDrawn } from "./untilDrawn";

vi.mock("mermaid", () => ({
  default: { mermaidAPI: { reset: vi.fn() }, initialize: vi.fn(), render: vi.fn(async (id: string) => ({ svg: `<svg id="${id}"></svg>` })) },
}));

// The workers' own work, done here; what comes back is copied as a message would be.
const inProcess: RunConverter = {
  convert: vi.fn(async (texts: string[]) => receive(structuredClone(convertRuns(texts)))),
};
const failing: RunConverter = { convert: vi.fn(async () => Promise.reject(new Error("worker failed"))) };
const workers = vi.hoisted(() => ({ converter: null as RunConverter | null }));
vi.mock("./markdownWorkers", async (original) => ({
  ...(await original<typeof import("./markdownWorkers")>()),
  markdownWorkers: () => workers.converter,
}));

const fence = "```";

// Documents whose blocks depend on each other, or that look split-able where they are not.
const documents: Array<[string, string]> = [
  ["footnotes called across blocks, one called twice", "First[^a] call.\n\nSecond[^b] and[^a] again.\n\n[^b]: Note **b**.\n\n[^a]: Note a\n\n    with a second paragraph.\n\nAfter."],
  ["link definitions after use, the first of two winning", "See [the site][x] and [y].\n\n[x]: https://one.example \"One\"\n\n> [y]: https://y.example\n\n[X]: https://two.example\n\n![pic][x]"],
  ["a definition in a list item, a label over two lines", "Use [multi line] and [li].\n\n- [li]: https://li.example\n\n[multi\nline]: https://ml.example"],
  ["a definition inside code is no definition", `[z] here.\n\n${fence}\n[z]: https://not.example\n${fence}`],
  ["a fenced block with blank lines", `Intro\n\n${fence}python\ndef f():\n\n    return 1\n\nprint(f())\n${fence}\n\nOutro`],
  ["an unclosed fence runs to the end", `Text[^n]\n\n[^n]: note\n\n${fence}js\nlet a;\n\nlet b;\n`],
  ["loose and tight lists", "- a\n\n- b\n\n  continued\n\n1. x\n2. y\n\nPara\n\n* one\n\n\n* two"],
  ["display math with blank lines, inline math", "Let $a^2$ be.\n\n$$\nx = 1\n\ny = 2\n$$\n\nDone $b$."],
  ["an HTML comment over blank lines", "Before\n\n<!-- hidden\n\nstill hidden -->\n\nAfter <b>bold</b>"],
  ["tables, quotes, headings and breaks", "# Title\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\n> quote\n\n> second\n\nSetext\n===\n\n---\n\n    indented code\n\n    more"],
  ["diagrams, thinking and highlighted code", `${fence}mermaid\ngraph TD; A-->B\n${fence}\n\n${fence}thinking\nstep one\n\nstep two\n${fence}\n\n${fence}ts\nconst x: number = 1;\n${fence}`],
  ["CRLF line endings", "One[^c]\r\n\r\n[^c]: note\r\n\r\n```\r\ncode\r\n\r\nmore\r\n```\r\n\r\nTwo"],
  ["a footnote called inside a footnote", "A[^o]\n\n[^o]: outer[^i]\n\n[^i]: inner"],
  // Documents without definitions, drawn in parts as HTML text: what that text must escape or leave to React.
  ["text, links and images HTML must escape", 'A <b>raw</b> & "quote" > b and `a<b&c &lt;` \\&amp;; [l](https://x.example/?a=1&b="2" \'T "q"\') ![i](https://x.example/i.png "t & t") https://auto.example/p?q=1&r=2\n\nFalls back: [bad](javascript:alert(1)) ![](<>) and `&lt;`'],
  ["aligned table cells, task lists, code and thinking inside a list", `| l | c | r | n |\n|:--|:-:|--:|---|\n| a&b | <i> | \`\\|\` | $x$ |\n\n- [ ] task\n- [x] done \`c\`\n\n1. item\n\n   ${fence}js\n   let a = "<x>";\n   ${fence}\n\n   ${fence}thinking\n   thought & more\n   ${fence}\n\n   ${fence}mermaid\n   graph TD; A-->B\n   ${fence}`],
  ["formulas KaTeX rejects beside ones it takes, in a quote", "> $\\frac{1}{$ broken, $a<b$ fine\n>\n> $$\n> \\sqrt{2}\n> $$"],
  ["carriage returns inside paragraphs and tables", "a\r\nb **c\r\nd**\r\n\r\n| x |\r\n|---|\r\n| 1 |\r\n\r\n> q\r\n> r"],
];

async function settled(content: string): Promise<string> {
  const { container, unmount } = render(<MarkdownPreview content={content} />);
  const preview = container.querySelector(".md-preview")!;
  await untilDrawn(preview);
  // Diagrams are drawn later, so the whole render compared with shows them still empty.
  const html = ungroupedHtml(preview).replace(/<svg id="mermaid-[^"]*"><\/svg>/g, "");
  unmount();
  return html;
}

function whole(content: string): string {
  const { container, unmount } = render(
    <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
      {content}
    </Markdown>,
  );
  const html = container.innerHTML;
  unmount();
  return html;
}

describe("block-wise preview", () => {
  it.each(documents)("renders %s as one whole render does", async (_name, content) => {
    expect(await settled(content)).toBe(whole(content));
  });

  it("renders every document joined, and each after an edit, as one whole render does", async () => {
    // Without the one document that renders in one piece, so that the edits go through the runs.
    const joined = documents
      .filter(([name]) => !name.includes("inside a footnote"))
      .map(([, content]) => content.replace(/\r/g, ""))
      .join("\n\n");
    expect(await settled(joined)).toBe(whole(joined));
    const { container, rerender } = render(<MarkdownPreview content={joined} />);
    const preview = container.querySelector(".md-preview")!;
    for (const at of [0.1, 0.5, 0.9]) {
      const i = Math.floor(joined.length * at);
      const edited = joined.slice(0, i) + "x" + joined.slice(i);
      rerender(<MarkdownPreview content={edited} />);
      await untilDrawn(preview);
      expect(ungroupedHtml(preview).replace(/<svg id="mermaid-[^"]*"><\/svg>/g, "")).toBe(whole(edited));
    }
  }, 30000);
});

// Runs that depend on no other, as the workers take them: code with and without a language word,
// formulas inline, displayed and rejected, diagrams, thinking, tables, lists, quotes, raw HTML.
function independentRuns(copies: number): string {
  const one = (i: number) =>
    [
      `## Part ${i}`,
      `Text with $x_${i}^2$, \`code\`, **bold** and <b>html</b>; https://example.com/${i}.`,
      `$$\n\\frac{${i}}{2}\n$$`,
      `${fence}ts\nconst n: number = ${i};\n${fence}`,
      `${fence}\nSELECT ${i} FROM t;\n${fence}`,
      `${fence}c++\nint main() { return ${i}; }\n${fence}`,
      `${fence}mermaid\ngraph TD; A${i}-->B\n${fence}`,
      `${fence}thinking\nstep ${i}\n${fence}`,
      `| a | b |\n|---|--:|\n| ${i} | $\\frac{1}{$ |`,
      `- [x] item ${i}\n- item\n\n1. one\n2. two`,
      `> quote ${i}\n\n---`,
    ].join("\n\n");
  return Array.from({ length: copies }, (_, i) => one(i)).join("\n\n");
}

describe("block-wise preview shown again", () => {
  it("parses only the run that changed after the preview was away (as while the text is edited by hand)", async () => {
    const content = independentRuns(6);
    await settled(content);
    const parse = vi.spyOn(markdownParser, "parse");
    const edited = content.replace("## Part 3", "## Part three");
    expect(await settled(edited)).toBe(whole(edited));
    expect(parse.mock.calls.map(([text]) => String(text))).toEqual([expect.stringContaining("## Part three")]);
    parse.mockRestore();
  });
});

describe("block-wise preview with workers", () => {
  afterEach(() => {
    workers.converter = null;
  });

  it("draws the trees a worker made as one whole render does, parsing none of those runs itself", async () => {
    const content = independentRuns(3);
    const renderer = new BlockRenderer(markdownComponents, inProcess, true);
    const plan = renderer.plan(content);
    renderer.convertAhead(0);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    const parse = vi.spyOn(markdownParser, "parse");
    const elements = plan.blocks.map((_, i) => renderer.element(i));
    expect(parse).not.toHaveBeenCalled();
    parse.mockRestore();
    const { container } = render(<div className="md-preview">{elements.map((e, i) => <Fragment key={i}>{i > 0 ? "\n" : null}{e}</Fragment>)}</div>);
    expect(container.firstElementChild!.innerHTML).toBe(whole(content));
  });

  it.each([
    ["parts of it from the workers", inProcess],
    ["with workers that fail", failing],
  ])("renders a long text, %s, as one whole render does", async (_name, converter) => {
    workers.converter = converter;
    const content = independentRuns(40);
    expect(await settled(content)).toBe(whole(content));
    expect(converter.convert).toHaveBeenCalled();
  }, 30000);


  it("leaves the runs that define what others call to the workers, parsing none of them itself", async () => {
    let inWorker = false;
    workers.converter = {
      convert: async (texts) => {
        inWorker = true;
        try {
          return receive(structuredClone(convertRuns(texts)));
        } finally {
          inWorker = false;
        }
      },
    };
    const original = markdownParser.parse.bind(markdownParser);
    const onPage: string[] = [];
    const parse = vi.spyOn(markdownParser, "parse").mockImplementation((text) => {
      if (!inWorker) onPage.push(String(text));
      return original(text);
    });
    const parts = Array.from({ length: 60 }, (_, i) => `Part ${i} cites [a source][r${i}] and a note.[^n${i}]\n\n[r${i}]: https://r.example/${i}\n\n[^n${i}]: Note ${i}.`);
    const content = parts.join("\n\n");
    expect(await settled(content)).toBe(whole(content));
    parse.mockRestore();
    expect(onPage).toEqual([]);
  }, 30000);

  it("sends a run that calls notes and links defined in later runs with their definitions at once, drawn only where they are such", async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const sent: string[] = [];
    workers.converter = { convert: vi.fn(async (texts: string[]) => (sent.push(...texts), await held, inProcess.convert(texts))) };
    // Paragraphs long enough to end a run each; "[^b]:" inside code is no note, so "[^b]" stays text.
    const filler = (tag: string) => Array.from({ length: 120 }, (_, k) => `${tag} ${k} goes on.`).join(" ");
    const content = `Claim[^a] and[^b], see [the site][s].\n\n${filler("x")}\n\n[^a]: Note a.\n\n[s]: https://s.example "Site"\n\n${filler("y")}\n\n${fence}\n[^b]: code\n${fence}\n\n${filler("z")}`;
    const { container, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(sent.filter((text) => text.startsWith('[^a]: #\n\n[^b]: #\n\n[s]: <https\\:\\/\\/s\\.example> "Site"\n\nClaim[^a]'))).toHaveLength(1);
    release();
    await untilDrawn(preview);
    expect(ungroupedHtml(preview)).toBe(whole(content));
    unmount();
  }, 30000);

  it("draws on the page what the workers still hold while the preview is shorter than its view", async () => {
    // Workers that never answer, and a preview laid out above the bottom of the window.
    workers.converter = { convert: vi.fn(() => new Promise<never>(() => {})) };
    const rects = vi.spyOn(Element.prototype, "getClientRects").mockReturnValue([new DOMRect(0, 0, 100, 10)] as unknown as DOMRectList);
    const box = vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 100, 10));
    const content = independentRuns(40);
    const { container, unmount } = render(<MarkdownPreview content={content} />);
    try {
      const preview = container.querySelector(".md-preview")!;
      await untilDrawn(preview);
      expect(ungroupedHtml(preview).replace(/<svg id="mermaid-[^"]*"><\/svg>/g, "")).toBe(whole(content));
      expect(workers.converter.convert).toHaveBeenCalled();
    } finally {
      unmount();
      rects.mockRestore();
      box.mockRestore();
    }
  }, 30000);

  it("shows a long code block's first lines while the workers have it, then the block as one whole render draws it", async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    workers.converter = { convert: vi.fn(async (texts: string[]) => (await held, inProcess.convert(texts))) };
    const lines = Array.from({ length: 3000 }, (_, i) => `x${i} = ${i}`);
    const content = `${fence}Python\n${lines.join("\n")}\n${fence}\n\nafter`;
    const { container, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(preview.getAttribute("aria-busy")).toBe("true");
    expect(preview.querySelector(".md-code__lang")?.textContent).toBe("python");
    const shown = preview.querySelector(".md-code pre > code")!.textContent!;
    expect(shown.split("\n").length).toBeGreaterThan(30);
    expect(lines.join("\n").startsWith(shown)).toBe(true);
    await act(async () => release());
    await untilDrawn(preview);
    expect(ungroupedHtml(preview)).toBe(whole(content));
    unmount();
  }, 30000);

  it.each([
    ["while the preview is shorter than its view", 10],
    ["once it reaches the bottom of its view", 100_000],
  ])("adds a bounded share of a long text per commit %s, the workers having made all of it", async (_name, height) => {
    workers.converter = inProcess;
    // A preview laid out this high from the top of the window, all along.
    const rects = vi.spyOn(Element.prototype, "getClientRects").mockReturnValue([new DOMRect(0, 0, 100, height)] as unknown as DOMRectList);
    const box = vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 100, height));
    // A clock that stands still: a slice's time never runs out, whatever the machine's speed.
    const clock = vi.spyOn(performance, "now").mockReturnValue(0);
    try {
      // A text of its own per case: the runs the last preview drew are kept, and drawn again at no cost.
      const paragraph = (i: number) => `Paragraph ${i} of ${height} with **bold**, \`code\` and a [link](https://example.com/${i}), ${"words ".repeat(30)}`;
      const content = Array.from({ length: 600 }, (_, i) => paragraph(i)).join("\n\n");
      let drawn = 0;
      let largest = 0;
      // Called once per commit, its changes in the DOM.
      const committed = () => {
        const length = document.querySelector(".md-preview")?.textContent?.length ?? 0;
        largest = Math.max(largest, length - drawn);
        drawn = length;
      };
      const { container, unmount } = render(
        <Profiler id="preview" onRender={committed}>
          <MarkdownPreview content={content} />
        </Profiler>,
      );
      const preview = container.querySelector(".md-preview")!;
      await untilDrawn(preview);
      expect(ungroupedHtml(preview)).toBe(whole(content));
      expect(drawn).toBeGreaterThan(100_000);
      // About 12 K characters of text at most, and one more run.
      expect(largest).toBeLessThan(20_000);
      unmount();
    } finally {
      rects.mockRestore();
      box.mockRestore();
      clock.mockRestore();
    }
  }, 30000);

  it("keeps the runs after an edited one in place while the workers parse it, then renders only that run again", async () => {
    // Workers that answer at once, then, after the edit, once released.
    let gate = Promise.resolve();
    workers.converter = { convert: vi.fn(async (texts: string[]) => (await gate, inProcess.convert(texts))) };
    // Runs long enough to be left to the workers.
    const run = (i: number, word = "word") => `Run ${i}: ` + `${word} `.repeat(3300);
    const content = Array.from({ length: 20 }, (_, i) => run(i)).join("\n\n");
    const { container, rerender, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    await untilDrawn(preview);
    const lastRun = [...preview.querySelectorAll("p")].find((p) => p.textContent!.startsWith("Run 19:"))!;
    let release = () => {};
    gate = new Promise<void>((resolve) => (release = resolve));
    const edited = content.replace(run(10), run(10, "edited"));
    rerender(<MarkdownPreview content={edited} />);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(preview.getAttribute("aria-busy")).toBe("true");
    expect(lastRun.isConnected).toBe(true);
    await act(async () => release());
    await untilDrawn(preview);
    expect(ungroupedHtml(preview)).toBe(whole(edited));
    expect(lastRun.isConnected).toBe(true);
    unmount();
  }, 30000);

  it("draws the rest once workers that answer after a commit's time have answered", async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    workers.converter = { convert: vi.fn(async (texts: string[]) => (await held, inProcess.convert(texts))) };
    // A first run long enough to be left to the workers: the first render draws nothing.
    const content = "word ".repeat(4000) + "\n\n" + independentRuns(10);
    const { container, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    // Past the time after which the page commits what it has, with nothing new to commit.
    const start = performance.now();
    while (performance.now() - start < 400) await act(() => new Promise((r) => setTimeout(r, 20)));
    await act(async () => release());
    await untilDrawn(preview);
    expect(ungroupedHtml(preview).replace(/<svg id="mermaid-[^"]*"><\/svg>/g, "")).toBe(whole(content));
    unmount();
  }, 30000);
});

describe("splitBlocks", () => {
  it.each([
    ["paragraphs", "a\n\nb\n\n\nc\n", ["a\n", "b\n", "c\n"]],
    ["no cut inside a fence", "x\n\n```\n1\n\n2\n```\n\ny", ["x\n", "```\n1\n\n2\n```\n", "y"]],
    ["no cut before a list item or an indented line", "- a\n\n- b\n\n  c\n\nd", ["- a\n\n- b\n\n  c\n", "d"]],
    ["no cut inside display math", "$$\na\n\nb\n$$\n\nc", ["$$\na\n\nb\n$$\n", "c"]],
    ["no cut inside an HTML comment", "<!--\n\n-->\n\nz", ["<!--\n\n-->\n", "z"]],
    ["a one-line fence opener with a backtick is inline code", "``` a ` b\n\nc", ["``` a ` b\n", "c"]],
    ["leading and trailing blank lines dropped", "\n\n a\n\n", [" a\n"]],
    ["lone carriage returns keep one run", "a\r\rb", ["a\r\rb"]],
  ])("%s", (_name, text, blocks) => {
    expect(splitBlocks(text)).toEqual(blocks);
  });

  it("ends runs of short paragraphs that differ in a number near the run size", () => {
    const text = Array.from({ length: 400 }, (_, i) => `Claim ${i + 1} holds.[^${i + 1}]`).join("\n\n");
    const runs = splitBlocks(text, 1000);
    expect(Math.max(...runs.map((run) => run.length))).toBeLessThan(2500);
  });
});

describe("block-wise preview of long blocks", () => {
  afterEach(() => {
    workers.converter = null;
  });

  const rows = (n: number) => ["| # | name |", "|--:|:--|", ...Array.from({ length: n }, (_, i) => `| ${i} | *w${i}* \`c\` |`)].join("\n");
  const code = (n: number) => `${fence}python\n` + Array.from({ length: n }, (_, i) => `x${i} = "s${i}"  # c`).join("\n") + `\n${fence}`;
  const line = (n: number) => Array.from({ length: n }, (_, i) => `word${i % 89} $x_${i % 7}$`).join(" ");

  // A long element, how to tell the texts of its parts the workers get (more than `sent`; the page
  // draws a short first part itself), and edits of one of its parts.
  // (No underscore: a piece ends only where no pairing character is on both sides.)
  const longLine = Array.from({ length: 5000 }, (_, i) => `word${i % 89}${i % 20 === 0 ? ` $x^${i % 7}$` : ""}`).join(" ");
  const lateWord = longLine.lastIndexOf(" word", longLine.length - 500);
  it.each([
    ["a long table", rows(600), (text: string) => text.startsWith("| # | name |\n|--:|:--|\n"), 2, [rows(600).replace("| 300 |", "| three hundred |"), rows(600).replace("| 590 |", "| 590 | more |")]],
    [
      "a paragraph on one long line",
      longLine,
      (text: string) => text.length < longLine.length && longLine.includes(text.replace(/\n$/, "")),
      0,
      [longLine.replace("word3 ", "word3 **strong** "), `${longLine.slice(0, lateWord)} *late*${longLine.slice(lateWord)}`],
    ],
  ])("parses %s in parts and draws them into one element, again after a part is edited", async (_name, content, isPart, sent, edits) => {
    workers.converter = inProcess;
    const convert = vi.mocked(inProcess.convert);
    convert.mockClear();
    const { container, rerender, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    await untilDrawn(preview);
    expect(ungroupedHtml(preview)).toBe(whole(content));
    expect(convert.mock.calls.flatMap(([texts]) => texts).filter(isPart).length).toBeGreaterThan(sent);
    for (const edited of edits) {
      rerender(<MarkdownPreview content={edited} />);
      await untilDrawn(preview);
      expect(ungroupedHtml(preview)).toBe(whole(edited));
    }
    unmount();
  }, 30000);

  it("draws a paragraph of formulas a screenful first, then the rest, as one whole render does", async () => {
    workers.converter = inProcess;
    const content = "$a ".repeat(4000) + "\n";
    const { container, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    // Each formula is drawn "a" beside the text "a ": a screenful is a thousand of them and more.
    let first = 0;
    const append = vi.spyOn(Element.prototype, "insertAdjacentHTML").mockImplementation(function (this: Element, ...args) {
      first ||= preview.querySelectorAll(".katex").length;
      append.mockRestore();
      return this.insertAdjacentHTML(...args);
    });
    await untilDrawn(preview);
    expect(first).toBeGreaterThan(1000);
    expect(first).toBeLessThan(2000);
    expect(preview.querySelectorAll(".katex").length).toBe(2000);
    expect(ungroupedHtml(preview)).toBe(whole(content));
    unmount();
  }, 30000);

  it("draws a long line of formulas a screenful first, then the rest in slices of about a screenful, as one whole render does", async () => {
    workers.converter = inProcess;
    // Parts of the line, each parsed apart: a formula and the text "a " each six characters.
    const content = "$a ".repeat(10000) + "\n";
    const { container, unmount } = render(<MarkdownPreview content={content} />);
    const preview = container.querySelector(".md-preview")!;
    const counts: number[] = [];
    const insert = Element.prototype.insertAdjacentHTML;
    const append = vi.spyOn(Element.prototype, "insertAdjacentHTML").mockImplementation(function (this: Element, ...args) {
      counts.push(preview.querySelectorAll(".katex").length);
      return insert.apply(this, args);
    });
    await untilDrawn(preview);
    counts.push(preview.querySelectorAll(".katex").length);
    append.mockRestore();
    // The first part fills the view; each later slice adds about a screenful of formulas.
    expect(counts[0]).toBeGreaterThanOrEqual(1000);
    expect(Math.max(...counts.slice(1).map((count, i) => count - counts[i]))).toBeLessThanOrEqual(1100);
    expect(counts[counts.length - 1]).toBe(5000);
    expect(ungroupedHtml(preview)).toBe(whole(content));
    unmount();
  }, 60000);

  it.each([
    ["a table", rows(600)],
    ["a code block", code(1200)],
    ["a paragraph on one line", line(600)],
    ["a paragraph on one line whose parts hold the same text", "word ".repeat(11000)],
    ["a list", Array.from({ length: 1000 }, (_, i) => `- item **${i}**`).join("\n")],
    ["a table in a quote", rows(600).replace(/^/gm, "> ")],
  ])("draws %s in slices, as one whole render does", async (_name, content) => {
    workers.converter = inProcess;
    const append = vi.spyOn(Element.prototype, "insertAdjacentHTML");
    expect(await settled(content)).toBe(whole(content));
    expect(append).toHaveBeenCalled();
    append.mockRestore();
  }, 30000);
});
