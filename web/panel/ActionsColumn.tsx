import type { ReactNode } from "react";
import type { SavedFile } from "../platform";
import { activateOnKeys } from "../shell/buttonKeys";
import { DownloadFallback } from "./DownloadFallback";
import type { ExportFormat } from "./exportFormat";
import { FormatGrid } from "./FormatGrid";
import { LoginPrompt } from "./LoginPrompt";
import { ResultCard } from "./ResultCard";
import { TemplateRow } from "./TemplateRow";
import type { ConvertStatus, DownloadIssue } from "./useConvert";
import "./ActionsColumn.css";

type Props = {
  /** The failed update installation's line, first in the column. */
  updateError?: ReactNode;
  isLoggedIn: boolean;
  templateName: string;
  onOpenTemplates?: () => void;
  activeFormat: ExportFormat | null;
  status: ConvertStatus;
  formatsDisabled: boolean;
  onConvert: (format: ExportFormat) => void;
  /** The article-copy button, the grid's sixth cell. */
  articleCopy: ReactNode;
  error: string | null;
  onDismissError: () => void;
  downloadIssue: DownloadIssue | null;
  onRetryDownload: () => void;
  onOpenInBrowser: () => void;
  result: SavedFile | null;
  onCloseResult: () => void;
  onOpenFile: () => void;
  onRevealFile: () => void;
  onLogin: () => void;
};

/** The right column: template, export formats, and how the last conversion went. */
export function ActionsColumn(props: Props) {
  const { isLoggedIn, status, error, downloadIssue, result } = props;
  return (
    <aside className="cv-actions">
      {props.updateError}
      <div className="cv-actions__label">模板</div>
      <TemplateRow name={props.templateName} disabled={!isLoggedIn} onOpen={props.onOpenTemplates} />
      <div className="cv-actions__label">导出格式</div>
      <FormatGrid
        activeFormat={props.activeFormat}
        status={status}
        disabled={props.formatsDisabled}
        onConvert={props.onConvert}
      >
        {props.articleCopy}
      </FormatGrid>
      {error ? (
        <div
          className="cv-error"
          role="alert"
          tabIndex={0}
          onClick={props.onDismissError}
          onKeyDown={activateOnKeys(props.onDismissError)}
        >
          {error}
        </div>
      ) : null}
      {downloadIssue && (
        <DownloadFallback
          retrying={status === "loading"}
          onRetry={props.onRetryDownload}
          onOpenInBrowser={props.onOpenInBrowser}
        />
      )}
      {result && (
        <ResultCard file={result} onClose={props.onCloseResult} onOpen={props.onOpenFile} onReveal={props.onRevealFile} />
      )}
      {!isLoggedIn && <LoginPrompt onLogin={props.onLogin} />}
    </aside>
  );
}
