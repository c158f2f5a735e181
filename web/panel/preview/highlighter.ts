import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import markdown from "highlight.js/lib/languages/markdown";
import python from "highlight.js/lib/languages/python";
import typescript from "highlight.js/lib/languages/typescript";

// The core alone with six definitions, registered once when this module loads. The extra names
// ("js", "shell", …) are aliases rather than second registrations, so automatic detection weighs
// each language only once.
hljs.registerLanguage("javascript", javascript);
hljs.registerLanguage("typescript", typescript);
hljs.registerLanguage("python", python);
hljs.registerLanguage("bash", bash);
hljs.registerLanguage("json", json);
hljs.registerLanguage("markdown", markdown);
hljs.registerAliases(["js"], { languageName: "javascript" });
hljs.registerAliases(["ts"], { languageName: "typescript" });
hljs.registerAliases(["py"], { languageName: "python" });
hljs.registerAliases(["shell"], { languageName: "bash" });

/** Whether `language` (any case) names one of the registered languages or their aliases. */
export function isKnownLanguage(language: string): boolean {
  return language !== "" && hljs.getLanguage(language) !== undefined;
}

// Results by language and code: the workers highlight ahead (see convertRuns) and leave theirs here.
const highlighted = new Map<string, string>();
const capacity = 2000;
// Characters of code and HTML kept at most (a longer block is kept alone): the blocks of a text
// long gone must not hold their memory.
const capacityChars = 4_000_000;
let keptChars = 0;
const keyOf = (code: string, language: string) => `${language}\u0000${code}`;

/** highlight.js's HTML for `code`: as `language` when known, else automatically detected. */
export function highlightCode(code: string, language: string): string {
  const known = highlighted.get(keyOf(code, language));
  if (known !== undefined) return known;
  const html = isKnownLanguage(language)
    ? hljs.highlight(code, { language, ignoreIllegals: true }).value
    : hljs.highlightAuto(code).value;
  rememberHighlight(code, language, html);
  return html;
}

/** Keeps `html`, made by highlightCode elsewhere (a worker), for the next call with `code` and `language`. */
export function rememberHighlight(code: string, language: string, html: string) {
  const chars = code.length + html.length;
  if (highlighted.size >= capacity || keptChars + chars > capacityChars) {
    highlighted.clear();
    keptChars = 0;
  }
  highlighted.set(keyOf(code, language), html);
  keptChars += chars;
}

