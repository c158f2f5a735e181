// Inline looks of the copied article: an article editor keeps inline styles and drops style sheets.

export const articleTagStyles: Readonly<Record<string, string>> = {
  p: "margin: 0 0 16px; font-size: 15px; line-height: 1.75; color: #2b2b2b;",
  h1: "margin: 26px 0 16px; font-size: 22px; font-weight: 700; line-height: 1.4; color: #2b2b2b;",
  h2: "margin: 22px 0 14px; font-size: 19px; font-weight: 700; line-height: 1.4; color: #2b2b2b;",
  h3: "margin: 20px 0 12px; font-size: 17px; font-weight: 600; line-height: 1.4; color: #2b2b2b;",
  h4: "margin: 18px 0 10px; font-size: 15px; font-weight: 600; color: #2b2b2b;",
  h5: "margin: 16px 0 10px; font-size: 14px; font-weight: 600; color: #2b2b2b;",
  h6: "margin: 16px 0 10px; font-size: 14px; font-weight: 600; color: #666666;",
  ul: "margin: 0 0 16px; padding-left: 24px;",
  ol: "margin: 0 0 16px; padding-left: 24px;",
  li: "margin: 0 0 8px; font-size: 15px; line-height: 1.75; color: #2b2b2b;",
  blockquote: "margin: 0 0 16px; padding: 10px 16px; border-left: 4px solid #2563eb; background: #f7f5f0; color: #666666;",
  pre: "margin: 0 0 16px; padding: 14px 16px; background: #f6f8fa; border-radius: 6px; overflow-x: auto; font-size: 13px; line-height: 1.6;",
  table: "width: 100%; border-collapse: collapse; margin: 0 0 16px; font-size: 14px;",
  th: "border: 1px solid #e5e7eb; padding: 8px 12px; background: #f7f5f0; font-weight: 600; text-align: left;",
  td: "border: 1px solid #e5e7eb; padding: 8px 12px;",
  a: "color: #2563eb; text-decoration: none;",
  strong: "font-weight: 700;",
  em: "font-style: italic;",
  hr: "border: none; border-top: 1px solid #e5e7eb; margin: 20px 0;",
  img: "max-width: 100%; height: auto;",
};

export const codeInPreStyle = "font-family: Menlo, Consolas, monospace; font-size: 100%;";

export const inlineCodeStyle =
  "font-family: Menlo, Consolas, monospace; font-size: 90%; background: #f0f0f0; padding: 2px 5px; border-radius: 4px;";

export const listItemWrapperStyle = "display: inline;";

/** Elements that end a run of inline content inside a list item. */
export const listItemBreakTags: ReadonlySet<string> = new Set(["ul", "ol", "pre", "table", "blockquote", "div", "section"]);

export const articleBaseStyle =
  'font-size: 15px; line-height: 1.75; color: #2b2b2b; font-family: -apple-system, BlinkMacSystemFont, "PingFang SC", "Helvetica Neue", sans-serif; word-break: break-word;';
