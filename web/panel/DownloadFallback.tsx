type Props = {
  retrying: boolean;
  onRetry: () => void;
  onOpenInBrowser: () => void;
};

/** Offered when the file was generated but could not be downloaded or saved. */
export function DownloadFallback({ retrying, onRetry, onOpenInBrowser }: Props) {
  return (
    <div className="cv-download-fallback">
      <button type="button" disabled={retrying} onClick={onRetry}>
        {retrying ? "正在重试" : "重试下载"}
      </button>
      <button type="button" onClick={onOpenInBrowser}>
        浏览器打开
      </button>
    </div>
  );
}
