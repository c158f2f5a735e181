import { CheckIcon, WeChatIcon } from "../../shell/icons";
import type { CopyStatus } from "./useArticleCopy";
import "./article.css";

export interface ArticleCopyButtonProps {
  status: CopyStatus;
  disabled: boolean;
  onClick: () => void;
}

const labels: Record<CopyStatus, string> = { idle: "公众号", copied: "已复制", error: "复制失败" };

/** The sixth cell of the panel's format grid; the shared `cv-format` look comes from the panel. */
export function ArticleCopyButton({ status, disabled, onClick }: ArticleCopyButtonProps) {
  const copied = status === "copied";
  return (
    <button
      type="button"
      title="复制到公众号"
      className={"cv-format cv-format--secondary cv-wechat" + (copied ? " cv-wechat--copied" : "")}
      disabled={disabled}
      onClick={onClick}
    >
      {copied ? <CheckIcon size={18} /> : <WeChatIcon size={18} />}
      <span className="cv-format__label">{labels[status]}</span>
    </button>
  );
}
