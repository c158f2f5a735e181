// A sample of every kind of Markdown the preview meets, for a worker started ahead of work to
// convert first: the engine runs a parser slowly until it has run it a while, in each thread anew,
// and a worker that has converted this answers the first real text several times sooner.
const notes = Array.from({ length: 24 }, (_, i) => `Claim ${i} holds, *see* [the source][s${i % 3}].[^n${i}]`).join("\n\n");
const definitions = Array.from({ length: 24 }, (_, i) => `[^n${i}]: Note ${i}, https://example.com/${i}`).join("\n\n");

export const warmUpTexts: string[] = [
  `# Heading\n\nA paragraph with **strong**, _emphasis_, ~~struck~~, \`code\`, a [link](https://example.com "t"), an image ![alt](a.png), www.example.com and $x^2$.\n\n> A quote\n> - with a list\n\n1. one\n2. two\n   - nested\n\n- [ ] task\n- [x] done\n\n---\n\n$$\n\\sum_i x_i\n$$`,
  `| a | b | c |\n|:--|:-:|--:|\n${Array.from({ length: 12 }, (_, i) => `| ${i} | *w${i}* | \`c${i}\` |`).join("\n")}`,
  "```python\ndef f(x):\n    \"\"\"Doc.\"\"\"\n    return [x * 2 for x in range(10)]  # comment\n```\n\n```js\nconst a = { b: [1, 2, 'c'] };\nfunction g() { return a; }\n```\n\n```\nplain = 1\n```",
  `${notes}\n\n${definitions}\n\n[s0]: https://example.com/0\n[s1]: https://example.com/1 "One"\n[s2]: <https://example.com/2>`,
];
