import { useMemo } from "react";
import { codeChunks } from "./codeChunks";
import { highlightCode } from "./highlighter";

export interface CodeBlockProps {
  /** Lower-case language word, or "" when the block has none. */
  language: string;
  children: string;
}

export function CodeBlock({ language, children }: CodeBlockProps) {
  const html = useMemo(() => codeChunks(highlightCode(children.replace(/\n$/, ""), language)).join(""), [children, language]);
  return (
    <div className="md-code">
      {language !== "" && <div className="md-code__lang">{language}</div>}
      <pre>
        {/* highlight.js escapes the code text; only its own token spans and the chunks are markup. */}
        <code dangerouslySetInnerHTML={{ __html: html }} />
      </pre>
    </div>
  );
}
