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

/** highlight.js's HTML for `code`: as `language` when known, else automatically detected. */
export function highlightCode(code: string, language: string): string {
  if (isKnownLanguage(language)) {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  }
  return hljs.highlightAuto(code).value;
}

