import { useMemo } from "react";
import { highlightCode } from "./highlighter";

export interface CodeBlockProps {
  /** Lower-case language word, or "" when the block has none. */
  language: string;
  children: string;
}

export function CodeBlock({ language, children }: CodeBlockProps) {
  const html = useMemo(() => highlightCode(children.replace(/\n$/, ""), language), [children, language]);
  return (
    <div className="md-code">
      {language !== "" && <div className="md-code__lang">{language}</div>}
      <pre>
        {/* highlight.js escapes the code text; only its own token spans are markup. */}
        <code dangerouslySetInnerHTML={{ __html: html }} />
      </pre>
    </div>
  );
}
