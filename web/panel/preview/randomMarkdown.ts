// Seeded random Markdown documents for the block-wise preview's differential test: a mix of every
// block kind, with the joins (blank lines, none, several) and nestings where run boundaries and
// cross-run labels go wrong. The test uses it; the preview bench takes its seeded generator.

export function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const fence = "```";
// Labels that a definition and a call may spell differently, escapes and entities included.
const labels = ["a", "B", "a\\]b", "a\\*b", "a&amp;b", "x y", "1", "note", "ß"];

export function randomDocument(seed: number): string {
  const r = seeded(seed);
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(r() * list.length)];
  const label = () => pick(labels);
  const inline = (): string =>
    pick([
      () => "plain words",
      () => "**strong** and *em*",
      () => "`code [a]`",
      () => `[${label()}]`,
      () => `[text][${label()}]`,
      () => `[${label()}][]`,
      () => `[^${label()}]`,
      () => "[inline](https://i.example/x)",
      () => "https://auto.example/p",
      () => "~~gone~~",
      () => "$x^2$",
      () => "$$y$$",
      () => "<b>raw</b>",
      () => "a & b < c",
      () => "[unclosed",
      () => "\\[escaped]",
    ])();
  const sentence = () => Array.from({ length: 1 + Math.floor(r() * 3) }, inline).join(" ");
  const indent = (text: string, by: string) => text.replace(/^(?=.)/gm, by);
  const block = (depth: number): string => {
    const nested = () => (depth < 2 ? block(depth + 1) : sentence());
    return pick([
      () => sentence(),
      () => sentence() + "\n" + sentence(),
      () => `${"#".repeat(1 + Math.floor(r() * 3))} ${sentence()}`,
      () => `${sentence()}\n${pick(["===", "---"])}`,
      () => pick(["---", "***", "* * *"]),
      () => `${pick([fence, "~~~", "````"])}${pick(["", "js", "python", "foo+bar", "föö", "math", "mermaid", "thinking"])}\n${pick(["", "x = 1", "a\n\nb", "[a]: /in-code", "$$"])}\n${pick([fence, "~~~", "````", ""])}`,
      () => `${fence}\n${fence}`,
      () => "    indented code\n\n    more",
      () => indent(nested(), "> "),
      () => `> ${sentence()}\nlazy ${sentence()}`,
      () => `${pick(["-", "*", "1."])} ${sentence()}\n${pick(["-", "*", "2."])} ${sentence()}`,
      () => `- ${sentence()}\n\n${indent(nested(), "  ")}`,
      () => `- ${fence}\n  code\n${pick([fence, "  " + fence])}\ntext`,
      () => `1. [${pick(["x", " "])}] task ${sentence()}`,
      () => `| a | b |\n|${pick(["---", ":-:", "--:"])}|---|\n| ${inline()} | ${inline()} |`,
      () => `<div>\n${pick([fence, "$$", "text"])}\n</div>`,
      () => `<!-- ${pick(["", "\n\n"])}comment -->`,
      () => `<pre>\n\n${sentence()}\n</pre>`,
      () => `[${label()}]: ${pick(["/u", "https://d.example/x", "/t 'Title'"])}`,
      () => `${pick(["- ", "> ", "1. ", "> - "])}[${label()}]: /nested`,
      () => `[^${label()}]: ${sentence()}${pick(["", "\n\n    second paragraph", "\n    lazy"])}`,
      () => `$$\n${pick(["a", "a\n\nb", "\\frac{1}{2}"])}\n${pick(["$$", ""])}`,
      () => `$$ ${pick(["a", "b"])} $$`,
      () => `${pick(["- ", "> "])}$$\n${pick(["  ", "> "])}x\n\ny`,
    ])();
  };
  const count = 1 + Math.floor(r() * 8);
  const parts: string[] = [];
  for (let i = 0; i < count; i += 1) parts.push(block(0));
  let text = parts[0];
  for (let i = 1; i < parts.length; i += 1) text += pick(["\n", "\n\n", "\n\n", "\n\n\n", "\n \n"]) + parts[i];
  return text + pick(["", "\n", "\n\n"]);
}
