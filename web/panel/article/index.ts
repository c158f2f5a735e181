export { ArticleCopyButton } from "./ArticleCopyButton";
export type { ArticleCopyButtonProps } from "./ArticleCopyButton";
export { buildArticleHtml } from "./buildArticleHtml";
export { useArticleCopy } from "./useArticleCopy";
export type { ArticleCopy, CopyStatus } from "./useArticleCopy";
export { articlePlainText, writeArticleClipboard } from "./writeArticleClipboard";
