type Props = {
  link: string;
  /** What the link waits for. */
  title: string;
  action: string;
  onAction: () => void;
};

/** A detected share link waiting for the user: to have it parsed, or to sign in first. */
export function LinkReadyCard({ link, title, action, onAction }: Props) {
  return (
    <div className="cv-link-ready">
      <div className="cv-link-ready__title">{title}</div>
      <div className="cv-link-ready__url">{link}</div>
      <button type="button" className="cv-link-ready__btn" onClick={onAction}>
        {action}
      </button>
    </div>
  );
}
