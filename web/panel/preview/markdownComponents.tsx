import type { ReactNode } from "react";
import type { Components, ExtraProps } from "react-markdown";
import { CodeBlock } from "./CodeBlock";
import { MermaidBlock } from "./MermaidBlock";
import { ThinkingBlock } from "./ThinkingBlock";

type CodeProps = { className?: string; children?: ReactNode } & ExtraProps;

/** The word after "language-" in a code element's class, lower-cased; cut at the first non-word character. */
export function codeLanguage(className: string | undefined): string {
  const match = /language-(\w+)/.exec(className ?? "");
  return match ? match[1].toLowerCase() : "";
}

function textOf(children: ReactNode): string {
  if (typeof children === "string") return children;
  if (typeof children === "number") return String(children);
  if (Array.isArray(children)) return children.map(textOf).join("");
  return "";
}

function Code({ className, children }: CodeProps) {
  const language = codeLanguage(className);
  const text = textOf(children);
  // Block code always ends with a line break; inline code never holds one.
  if (language === "" && !text.includes("\n")) return <code className={className}>{text}</code>;
  if (language === "mermaid") return <MermaidBlock chart={text} />;
  if (language === "thinking") return <ThinkingBlock>{text}</ThinkingBlock>;
  return <CodeBlock language={language}>{text}</CodeBlock>;
}

// Block code brings its own `pre` inside `md-code`, so the wrapper from the Markdown step is dropped.
function Pre({ children }: { children?: ReactNode } & ExtraProps) {
  return <>{children}</>;
}

export const markdownComponents: Components = { code: Code, pre: Pre };
