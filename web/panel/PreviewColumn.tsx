import type { FocusEvent, RefObject } from "react";
import { MarkdownPreview } from "./preview";
import { focusPast } from "../shell/focusOrder";
import { LinkIcon } from "../shell/icons";
import { Spinner } from "../shell/Spinner";
import { conversationModeLabels } from "./conversation";
import { LinkReadyCard } from "./LinkReadyCard";
import { ManualEditor } from "./ManualEditor";
import { useHeldWhile } from "./useHeldWhile";
import { PanelGuide } from "./PanelGuide";
import type { usePanelContent } from "./usePanelContent";

type Props = {
  /** The link or text the clipboard hook holds. */
  content: string;
  panel: ReturnType<typeof usePanelContent>;
  platformNames: readonly string[];
  /** The content area: the article copy looks for the preview inside it. */
  contentRef: RefObject<HTMLDivElement>;
  onLogin: () => void;
};

function labelText({ isLink, parse, manualMode }: Props["panel"]): string {
  if (isLink && parse.status === "success" && parse.platform) return "内容预览 · 来自 " + parse.platform;
  if (manualMode) return "内容预览 · 手动编辑";
  return "内容预览";
}

/**
 * While the text is edited the preview beneath the sheet is out of the keyboard's way: Tab from the
 * text area goes on past the content area, Shift+Tab from beyond it comes back to the text area.
 */
function keepFocusOffPreview(event: FocusEvent<HTMLDivElement>) {
  const content = event.currentTarget;
  if (!content.querySelector(".md-preview")?.contains(event.target)) return;
  const area = content.querySelector<HTMLElement>(".cv-manual");
  if (area && event.relatedTarget !== area) area.focus();
  else focusPast(content);
}

/** The left column: label row, mode pills and the content area. */
export function PreviewColumn({ content, panel, platformNames, contentRef, onLogin }: Props) {
  const { isLink, parse, parseEnabled, manualMode, answer, modes, effectiveMode } = panel;
  const showModes = isLink && parse.status === "success" && modes.length > 1;

  // While the text is edited by hand the preview stays, laid out beneath the text area, on the
  // text it showed: leaving manual editing then draws only what the typing changed.
  const previewText = useHeldWhile(answer, manualMode);
  const preview = !(isLink && !parseEnabled) && previewText !== "";

  // Typing by hand comes before the link's own state, so a failed parse never hides the text area.
  let body;
  if (isLink && !parseEnabled)
    body = <LinkReadyCard link={content} title="检测到分享链接，请点击解析后预览内容" action="解析链接" onAction={panel.enableParse} />;
  else if (manualMode) body = <ManualEditor text={panel.manualText} onText={panel.setManualText} />;
  else if (answer !== "") body = null;
  else if (isLink && parse.status === "loading")
    body = (
      <p className="cv-preview__hint cv-preview__hint--busy" aria-busy="true">
        <Spinner size={13} />
        正在解析链接内容…
      </p>
    );
  else if (isLink && parse.status === "needsSignIn")
    body = <LinkReadyCard link={content} title="登录后即可解析此链接" action="登录账号" onAction={onLogin} />;
  else if (isLink && parse.status === "error")
    body = <p className="cv-preview__hint cv-preview__hint--error">{parse.error || "链接解析失败"}</p>;
  else body = <PanelGuide platformNames={platformNames} onManualPaste={panel.enterManual} />;

  return (
    <section className="cv-preview">
      <div className="cv-preview__label">
        {isLink && <LinkIcon size={13} className="cv-preview__link-icon" />}
        <span className="cv-preview__label-text">{labelText(panel)}</span>
        {manualMode ? (
          <button type="button" className="cv-preview__edit" onClick={panel.leaveManual}>
            预览
          </button>
        ) : panel.canEditByHand ? (
          <button type="button" className="cv-preview__edit" onClick={panel.enterManual}>
            手动编辑
          </button>
        ) : null}
      </div>
      {showModes && (
        <div className="cv-modes">
          {modes.map((mode) => (
            <button
              key={mode}
              type="button"
              className={"cv-mode" + (mode === effectiveMode ? " cv-mode--active" : "")}
              aria-pressed={mode === effectiveMode}
              onClick={() => panel.selectMode(mode)}
            >
              {conversationModeLabels[mode]}
            </button>
          ))}
        </div>
      )}
      <div className="cv-preview__content" ref={contentRef} onFocus={manualMode ? keepFocusOffPreview : undefined}>
        {/* Beside a preview the text area has a place of its own: a child added before the preview or
            taken away would change the preview's place among its siblings, which styles all of it again. */}
        {preview ? <div className="cv-preview__over">{body}</div> : body}
        {preview && <MarkdownPreview content={previewText} />}
      </div>
    </section>
  );
}
