import type { ReactNode } from "react";
import type { Components, ExtraProps } from "react-markdown";
import { CodeBlock } from "./CodeBlock";
import { codeLanguage } from "./codeLanguage";
import { Formula } from "./Formula";
import { MermaidBlock } from "./MermaidBlock";
import { formulaTag } from "./rehypeKatexMemo";
import { ThinkingBlock } from "./ThinkingBlock";

type CodeProps = { className?: string; children?: ReactNode } & ExtraProps;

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

// The formula placeholder is no HTML element, so the components' type does not list it.
export const markdownComponents = { code: Code, pre: Pre, [formulaTag]: Formula } as Components;
