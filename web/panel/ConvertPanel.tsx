import { useEffect, useRef, useState, type MouseEvent } from "react";
import { invoke, openUrl } from "../platform";
import { refreshSharePlatforms, sharePlatformNames, useClipboardContent } from "../clipboard";
import { trackInstallAndDailyActive, useAuth } from "../session";
import { useSettings } from "../settings/useSettings";
import { UpdateErrorLine, UpdatePill, useUpdatePrompt } from "../update";
import { dragWindowAfterMove, EditContextMenu, useOverlay, WinHeader } from "../shell";
import { ArticleCopyButton, useArticleCopy } from "./article";
import { ActionsColumn } from "./ActionsColumn";
import type { ExportFormat } from "./exportFormat";
import { HeaderActions } from "./HeaderActions";
import { PreviewColumn } from "./PreviewColumn";
import type { TemplateId } from "./convertRequest";
import { defaultSelection, notifyTemplatesUpdated, templateIdOf, templateSelectionName, TemplatePicker, useTemplates } from "./templates";
import type { TemplateSelection } from "./templates";
import { useAutoParseLink } from "./useAutoParseLink";
import { useConvert } from "./useConvert";
import { usePanelContent } from "./usePanelContent";
import { usePanelDrawnMark } from "./usePanelDrawnMark";
import { useResultTimer } from "./useResultTimer";
import "./convert-panel.css";
import "./control-states.css";

const ignore = () => undefined;
const hidePanel = () => void invoke("hide_convert_panel").catch(ignore);

// The card's bare surfaces, which move the window; everything drawn on them (controls, content,
// the template picker and its backdrop) keeps its own meaning.
const dragSurfaces = ".cv, .cv__body, .cv-preview, .cv-preview__label, .cv-preview__label-text";

function dragWindow(event: MouseEvent<HTMLElement>) {
  if ((event.target as Element).matches(dragSurfaces)) dragWindowAfterMove(event);
}

/** The page of the convert-panel window: the detected content, its preview and its conversion. */
export function ConvertPanel() {
  const { content, kind } = useClipboardContent();
  useSettings(); // loads the stored settings and pushes the clipboard switches at mount
  const { token, isLoggedIn, isChecking, clearAuth } = useAuth();
  const templates = useTemplates();
  const panel = usePanelContent({ content, kind, token, clearAuth });
  const conversion = useConvert();
  const { open } = useOverlay();

  const [activeFormat, setActiveFormat] = useState<ExportFormat | null>(null);
  const [platformNames, setPlatformNames] = useState(sharePlatformNames);
  const contentRef = useRef<HTMLDivElement>(null);
  const { copyStatus, copyAsArticleHtml } = useArticleCopy(contentRef);
  const [templateSelection, setTemplateSelection] = useState<TemplateSelection>(defaultSelection);
  const [pickerOpen, setPickerOpen] = useState(false);

  useEffect(() => {
    void trackInstallAndDailyActive();
  }, []);

  useAutoParseLink(panel.isLink, panel.enableParse);

  useEffect(() => {
    let mounted = true;
    const showNames = () => {
      if (mounted) setPlatformNames(sharePlatformNames());
    };
    refreshSharePlatforms().then(showNames, showNames);
    return () => {
      mounted = false;
    };
  }, []);

  useResultTimer(conversion.result, conversion.clearResult);
  // Follows update-available from mount on, also while only the loading view shows.
  useUpdatePrompt();

  const startConversion = (format: ExportFormat) => {
    if (conversion.status === "loading") return;
    setActiveFormat(format);
    void conversion.convert({ answer: panel.answer, format, templateId: templateIdOf(templateSelection) });
  };

  const deleteTemplate = async (id: TemplateId) => {
    const deleted = await templates.deleteTemplate(id);
    if (deleted) {
      notifyTemplatesUpdated();
      setTemplateSelection((current) => (current.type === "user" && current.id === id ? defaultSelection : current));
    }
    return deleted;
  };

  const openLogin = () => open("login");

  const dismissError = () => {
    conversion.reset();
    setActiveFormat(null);
  };

  usePanelDrawnMark(!isChecking);
  if (isChecking) return <div className="cv cv--loading">加载中…</div>;

  const result = conversion.result;
  return (
    <div className="cv" onMouseDown={dragWindow}>
      <EditContextMenu />
      <WinHeader
        title="Velmo"
        onClose={hidePanel}
        actions={<HeaderActions isLoggedIn={isLoggedIn} onOverlay={open} updatePill={<UpdatePill />} />}
      />
      <div className="cv__body">
        <PreviewColumn
          content={content}
          panel={panel}
          platformNames={platformNames}
          contentRef={contentRef}
          onLogin={openLogin}
        />
        <ActionsColumn
          updateError={<UpdateErrorLine />}
          isLoggedIn={isLoggedIn}
          templateName={templateSelectionName(templateSelection, templates.userTemplates, templates.officialTemplates)}
          onOpenTemplates={() => setPickerOpen(true)}
          activeFormat={activeFormat}
          status={conversion.status}
          formatsDisabled={conversion.status === "loading" || !panel.convertible || !isLoggedIn}
          onConvert={startConversion}
          articleCopy={
            <ArticleCopyButton
              status={copyStatus}
              disabled={!panel.convertible || panel.manualMode}
              onClick={() => void copyAsArticleHtml()}
            />
          }
          error={conversion.error}
          onDismissError={dismissError}
          downloadIssue={conversion.downloadIssue}
          onRetryDownload={() => void conversion.retryDownload()}
          onOpenInBrowser={() => {
            if (conversion.downloadIssue) openUrl(conversion.downloadIssue.url).catch(ignore);
          }}
          result={result}
          onCloseResult={conversion.clearResult}
          onOpenFile={() => result && invoke("open_path", { path: result.path }).catch(ignore)}
          onRevealFile={() => result && invoke("reveal_path", { path: result.path }).catch(ignore)}
          onLogin={openLogin}
        />
      </div>
      {pickerOpen && (
        <TemplatePicker
          officialTemplates={templates.officialTemplates}
          userTemplates={templates.userTemplates}
          selection={templateSelection}
          onSelect={(selection) => {
            setTemplateSelection(selection);
            setPickerOpen(false);
          }}
          onNew={() => open("templateEditor", { id: null })}
          onEdit={(id) => open("templateEditor", { id })}
          onDelete={deleteTemplate}
          onClose={() => setPickerOpen(false)}
        />
      )}
    </div>
  );
}
