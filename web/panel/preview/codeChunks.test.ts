import hljs from "highlight.js/lib/core";
import python from "highlight.js/lib/languages/python";
import { chunkClass, chunkLines, codeChunks } from "./codeChunks";

hljs.registerLanguage("python", python);

const lines = (count: number, line: (i: number) => string) => Array.from({ length: count }, (_, i) => line(i)).join("\n");
const highlighted = (code: string) => hljs.highlight(code, { language: "python", ignoreIllegals: true }).value;
const textOf = (html: string) => html.replace(/<[^>]*>/g, "");
const chunkOpen = new RegExp(`^<span class="${chunkClass}" style="--lines: (\\d+)">`);

/** Whether the spans of `html` close in order and none stays open. */
function balanced(html: string): boolean {
  let depth = 0;
  for (const [tag] of html.matchAll(/<\/?span[^>]*>/g)) {
    depth += tag.startsWith("</") ? -1 : 1;
    if (depth < 0) return false;
  }
  return depth === 0;
}

describe("a highlighted code block in chunks", () => {
  const n = chunkLines;
  it.each([
    // [case, code, chunks expected, lines of each chunk]
    ["short code", lines(1.8 * n, (i) => `x${i} = ${i}`), 0, []],
    ["plain lines", lines(5.2 * n, (i) => `x${i} = ${i}`), 4, [n, n, n, n]],
    ["a string open across a chunk's last line", lines(3.6 * n, (i) => (i === n - 2 ? 's = """a' : i === n + 6 ? 'b"""' : `x${i} = ${i}`)), 2, [n + 7, n]],
    ["a string open for longer than two chunks", lines(7 * n, (i) => (i === 10 ? 's = """a' : i === 4.8 * n ? 'b"""' : `y${i} = ${i}`)), 3, [2 * n, 2 * n, n]],
  ])("%s", (_name, code, chunks, chunkSizes) => {
    const html = highlighted(code);
    const pieces = codeChunks(html);
    expect(pieces.length).toBe(chunks === 0 ? 1 : chunks + 1);
    if (chunks === 0) expect(pieces[0]).toBe(html);
    // The text is the code's, whatever the markup around it.
    expect(textOf(pieces.join(""))).toBe(textOf(html));
    const sizes = pieces.slice(0, -1).map((piece) => {
      const open = chunkOpen.exec(piece);
      expect(open).not.toBeNull();
      expect(textOf(piece).endsWith("\n")).toBe(true);
      expect(balanced(piece)).toBe(true);
      const count = textOf(piece).split("\n").length - 1;
      expect(Number(open![1])).toBe(count);
      return count;
    });
    expect(sizes).toEqual(chunkSizes);
    const last = pieces[pieces.length - 1];
    expect(chunkOpen.test(last)).toBe(false);
    expect(balanced(last)).toBe(true);
    if (chunks > 0) expect(textOf(last).split("\n").length).toBeGreaterThanOrEqual(chunkLines);
  });

  it("opens a span cut by a chunk's end again in the next chunk", () => {
    const code = lines(5 * chunkLines, (i) => (i === 10 ? 's = """a' : i === 3 * chunkLines ? 'b"""' : `y${i} = ${i}`));
    const pieces = codeChunks(highlighted(code));
    const inner = pieces[1].replace(chunkOpen, "");
    expect(inner.startsWith('<span class="hljs-string">')).toBe(true);
    expect(pieces[0].endsWith("\n</span></span>")).toBe(true);
  });
});
