import { memo } from "react";
import Markdown from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { markdownComponents } from "./markdownComponents";
import "./preview.css";

export interface MarkdownPreviewProps {
  content: string;
}

const remarkPlugins = [remarkGfm, remarkMath];
const rehypePlugins = [rehypeKatex];

/**
 * Read-only rendering of the text about to be converted; its DOM is also the source of the article
 * copy. Memoised: a long conversation takes a noticeable time to parse, so only a new text renders again.
 */
export const MarkdownPreview = memo(function MarkdownPreview({ content }: MarkdownPreviewProps) {
  return (
    <div className="md-preview">
      <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
        {content}
      </Markdown>
    </div>
  );
});
