export interface ThinkingBlockProps {
  children: string;
}

/** Chain-of-thought text, shown literally; line breaks show through `white-space: pre-wrap`. */
export function ThinkingBlock({ children }: ThinkingBlockProps) {
  return <div className="md-thinking">{children.replace(/\n$/, "")}</div>;
}
