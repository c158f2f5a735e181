// A long conversation in Markdown, generated deterministically: headings, paragraphs with inline
// code and formulas, tables, code in the six highlighted languages and others, display formulas,
// nested and task lists, quotes and thinking blocks.

import { seeded as random } from "../../web/panel/preview/randomMarkdown";

const zh = [
  "这个方案的关键在于先把数据按时间排序",
  "我们可以用一个哈希表来记录已经出现过的元素",
  "下面的表格比较了三种做法的耗时与内存",
  "注意边界条件，尤其是空输入和只有一个元素的情况",
  "如果输入规模超过一百万，建议改用流式处理",
  "换句话说，复杂度由排序决定",
];
const en = [
  "the cache is invalidated whenever the schema changes",
  "this keeps the hot path free of allocations",
  "a binary search over the prefix sums finds the split point",
  "retries use exponential backoff with jitter",
  "the parser reports the first error and stops",
];
const inline = ["`Array.prototype.map`", "`O(n log n)`", "$x_i^2$", "$\\sum_{k=1}^{n} k$", "**重要**", "*optional*", "~~旧方法~~"];
const formulas = [
  "\\int_0^1 x^2\\,dx = \\frac{1}{3}",
  "\\mathbb{E}[X] = \\sum_{i} x_i\\, p(x_i)",
  "\\nabla \\cdot \\mathbf{E} = \\frac{\\rho}{\\varepsilon_0}",
  "f(x) = \\begin{cases} x^2 & x \\ge 0 \\\\ -x & x < 0 \\end{cases}",
  "\\lim_{n\\to\\infty} \\left(1 + \\frac{1}{n}\\right)^n = e",
];
const code: [string, string][] = [
  ["python", "def merge(a, b):\n    out = []\n    i = j = 0\n    while i < len(a) and j < len(b):\n        if a[i] <= b[j]:\n            out.append(a[i]); i += 1\n        else:\n            out.append(b[j]); j += 1\n    return out + a[i:] + b[j:]"],
  ["ts", "export async function load(id: string): Promise<User | null> {\n  const res = await fetch(`/api/users/${id}`);\n  if (!res.ok) return null;\n  const body = (await res.json()) as { user: User };\n  return body.user;\n}"],
  ["bash", "#!/usr/bin/env bash\nset -euo pipefail\nfor f in \"$@\"; do\n  if [[ -f \"$f\" ]]; then\n    echo \"size of $f: $(wc -c < \"$f\")\"\n  fi\ndone"],
  ["json", "{\n  \"name\": \"report\",\n  \"version\": 3,\n  \"items\": [1, 2, 3],\n  \"options\": { \"strict\": true, \"limit\": null }\n}"],
  ["js", "const counts = new Map();\nfor (const word of text.split(/\\s+/)) {\n  counts.set(word, (counts.get(word) ?? 0) + 1);\n}\nconsole.log([...counts].sort((a, b) => b[1] - a[1]).slice(0, 10));"],
  ["markdown", "# 标题\n\n- 第一项\n- 第二项\n\n> 引用的文字"],
  ["", "SELECT id, name FROM users WHERE active = 1 ORDER BY name;"],
  ["c++", "#include <vector>\nint sum(const std::vector<int>& v) {\n  int s = 0;\n  for (int x : v) s += x;\n  return s;\n}"],
];

/** `footnotes`: each section calls a note of its own and defines it at its end, as cited answers do. */
export function conversation(targetBytes = 200 * 1024, seed = 7, footnotes = false): string {
  const r = random(seed);
  const pick = <T,>(list: readonly T[]) => list[Math.floor(r() * list.length)];
  const sentence = () => (r() < 0.5 ? pick(zh) + "，" + pick(en) + " " + pick(inline) + "。" : pick(en) + ", " + pick(zh) + " " + pick(inline) + ".");
  const paragraph = () => Array.from({ length: 2 + Math.floor(r() * 4) }, sentence).join(" ");
  const table = () => {
    const rows = Array.from({ length: 6 }, (_, i) => `| 方案 ${i + 1} | ${(r() * 100).toFixed(1)} ms | ${Math.floor(r() * 512)} MiB | ${pick(inline)} |`);
    return ["| 方案 | 耗时 | 内存 | 备注 |", "|:--|--:|--:|:-:|", ...rows].join("\n");
  };
  const fence = () => {
    const [lang, body] = pick(code);
    return "```" + lang + "\n" + body + "\n```";
  };
  const list = () =>
    [`- ${sentence()}`, `  - ${sentence()}`, `  - ${sentence()}`, `- [x] ${pick(en)}`, `- [ ] ${pick(zh)}`, `1. ${sentence()}`, `2. ${sentence()}`].join("\n");
  const blocks = [paragraph, paragraph, paragraph, table, fence, fence, () => `$$\n${pick(formulas)}\n$$`, list, () => `> ${sentence()}`];

  const parts: string[] = [];
  let bytes = 0;
  let turn = 0;
  const encoder = new TextEncoder();
  while (bytes < targetBytes) {
    turn += 1;
    const section: string[] = [`## 用户 ${turn}`, paragraph(), `## AI 回答 ${turn}`];
    if (turn % 5 === 0) section.push("```thinking\n" + paragraph() + "\n" + paragraph() + "\n```");
    for (let i = 0; i < 6; i += 1) section.push(pick(blocks)());
    if (footnotes) {
      section[1] += `[^s${turn}]`;
      section.push(`[^s${turn}]: 来源 ${turn}：${pick(en)}, https://example.com/source/${turn}`);
    }
    section.push("---");
    const text = section.join("\n\n") + "\n\n";
    parts.push(text);
    bytes += encoder.encode(text).length;
  }
  // The edit point for the one-character change, in a plain paragraph half-way through.
  parts.splice(Math.floor(parts.length / 2), 0, "修改点 EDITME 在这里。\n\n");
  return parts.join("");
}

/** The corpus with the one-character change applied `times` times (alternating between two spellings). */
export function edited(corpus: string, times: number): string {
  return corpus.replace("EDITME", times % 2 === 1 ? "EDITMF" : "EDITME");
}
