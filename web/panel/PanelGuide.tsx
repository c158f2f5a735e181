const steps = [
  ["1", "复制回答", "在任意 AI 应用或网页复制回答，也可以复制分享链接。"],
  ["2", "弹出提醒", "检测到可转换内容后，桌面右下角会出现提醒。"],
  ["3", "一键转换", "回到本面板，选择模板和格式即可导出。"],
] as const;

type Props = {
  platformNames: readonly string[];
  onManualPaste: () => void;
};

/** What the content area shows while there is nothing to preview. */
export function PanelGuide({ platformNames, onManualPaste }: Props) {
  return (
    <div className="cv-guide">
      <ol className="cv-guide__steps">
        {steps.map(([number, title, text]) => (
          <li key={number} className="cv-guide__step">
            <span className="cv-guide__num">{number}</span>
            <span className="cv-guide__title">{title}</span>
            <span className="cv-guide__text">{text}</span>
          </li>
        ))}
      </ol>
      <div className="cv-guide__platforms">
        <div className="cv-guide__platforms-title">支持分享链接</div>
        <div className="cv-guide__platforms-names">{platformNames.join("、")}</div>
      </div>
      <button type="button" className="cv-guide__manual" onClick={onManualPaste}>
        手动粘贴
      </button>
    </div>
  );
}
