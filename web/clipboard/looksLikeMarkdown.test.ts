import { looksLikeMarkdown } from "./looksLikeMarkdown";

describe("looksLikeMarkdown", () => {
  it.each([
    ["empty", "", false],
    ["absent", undefined, false],
    ["white space only", " \n\t\u3000 ", false],
    ["plain sentences", "今天天气不错。\n我们去公园吧。", false],
    ["a single heading", "# 标题", false],
    ["a heading and a bullet", "# 标题\n- 第一点", true],
    ["a heading and a bullet amid blank lines", "\n\n## 标题\n\n* 第一点\n\n", true],
    ["two numbered lines: one sign", "1. 第一\n2. 第二", false],
    ["a numbered line and bold", "1. 第一\n这是**重点**", true],
    ["bold twice: one sign", "**一** 和 **二**", false],
    ["bold across lines does not count", "**开始\n结束** 1. a\n- b", false],
    ["a code fence and a table row", "```js\nx()\n```\n|a|b|", true],
    ["an indented bullet does not count", "  - 缩进\n# 标题", false],
    ["seven # make no heading", "####### 七\n- 项", false],
    ["# directly followed by a letter is no heading", "#标题\n- 项", false],
    ["'|a' is no table row", "|a\n- 项", false],
    // Where the front end's rules differ from the native watcher's:
    ["lines split by \\r alone: each line is tested (natively one line)", "# 标题\r- 第一点", true],
    ["lines split by U+2028: each line is tested (natively one line)", "# 标题\u2028- 第一点", true],
    ["'||a|' is a table row (natively not)", "||a|\n- 项", true],
    ["'||' alone is no table row (nor natively)", "||\n- 项", false],
    ["U+0085 after # is no white space (natively it is)", "#\u0085标题\n- 项", false],
    ["U+FEFF after # is white space (natively not)", "#\uFEFF标题\n- 项", true],
  ])("%s", (_, text, expected) => {
    expect(looksLikeMarkdown(text)).toBe(expected);
  });
});
