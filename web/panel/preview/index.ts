export { CodeBlock } from "./CodeBlock";
export { MarkdownPreview } from "./MarkdownPreview";
export type { MarkdownPreviewProps } from "./MarkdownPreview";
export { MermaidBlock } from "./MermaidBlock";
export { ThinkingBlock } from "./ThinkingBlock";
export { preparePreview } from "./preparePreview";
