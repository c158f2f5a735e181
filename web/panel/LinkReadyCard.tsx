type Props = {
  link: string;
  onParse: () => void;
};

/** A detected share link waiting for the user to have it parsed. */
export function LinkReadyCard({ link, onParse }: Props) {
  return (
    <div className="cv-link-ready">
      <div className="cv-link-ready__title">检测到分享链接，请点击解析后预览内容</div>
      <div className="cv-link-ready__url">{link}</div>
      <button type="button" className="cv-link-ready__btn" onClick={onParse}>
        解析链接
      </button>
    </div>
  );
}
