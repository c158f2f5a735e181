import { useEffect, useState } from "react";
import { fetchLoginToken, useAuth } from "../../session";
import { CloseIcon } from "../../shell/icons";
import { OverlayCard } from "../../shell/OverlayCard";
import { useOverlay } from "../../shell/useOverlay";
import { editorAddress, isTemplateSavedMessage } from "./editorAddress";
import { notifyTemplatesUpdated } from "./templatesUpdated";
import type { TemplateId } from "./templateTypes";
import "./templates.css";

type Stage = { kind: "checking" } | { kind: "preparing" } | { kind: "refused" } | { kind: "page"; address: string };

const refusedLine = "登录状态已失效，请重新登录后再试。";

function editedId(openData: unknown): TemplateId | null {
  const id = (openData as { id?: TemplateId | null } | null | undefined)?.id;
  return id === undefined ? null : id;
}

/** The service's own template editor in a frame, for a new template or an existing one. */
export function TemplateEditorOverlay() {
  const { openData, open, close } = useOverlay();
  const { token, isLoggedIn, isChecking, clearAuth } = useAuth();
  const id = editedId(openData);
  const [stage, setStage] = useState<Stage>({ kind: "checking" });
  const [loaded, setLoaded] = useState(false);

  // Every change of the login state or of the template loads the page afresh, with a new login token.
  useEffect(() => {
    setLoaded(false);
    if (isChecking) {
      setStage({ kind: "checking" });
      return;
    }
    if (!isLoggedIn || !token) {
      open("login");
      return;
    }
    setStage({ kind: "preparing" });
    let current = true;
    fetchLoginToken(token, clearAuth).then(
      (loginToken) => {
        if (!current) return;
        setStage(loginToken ? { kind: "page", address: editorAddress(loginToken, id) } : { kind: "refused" });
      },
      // Without an answer the loading line stays until the user closes the editor.
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [isChecking, isLoggedIn, token, id, clearAuth, open]);

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (!isTemplateSavedMessage(event)) return;
      notifyTemplatesUpdated();
      close();
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [close]);

  const title = id === null ? "新建模板" : "编辑模板";
  let line: string | null = null;
  if (stage.kind === "checking") line = "正在检查登录状态...";
  else if (stage.kind === "refused") line = refusedLine;
  else if (!loaded) line = id === null ? "新建模板加载中..." : "模板加载中...";

  return (
    <OverlayCard onClose={close} className="overlay-card--template-editor" hideClose>
      <div className="template-editor">
        <div className="template-editor__header">
          <span className="template-editor__title">{title}</span>
          <button type="button" className="template-editor__close" aria-label="关闭" onClick={close}>
            <CloseIcon size={15} />
          </button>
        </div>
        <div className="template-editor__body">
          {stage.kind === "page" && (
            <iframe
              key={stage.address}
              className="template-editor__frame"
              title={title}
              src={stage.address}
              style={{ opacity: loaded ? 1 : 0 }}
              onLoad={() => setLoaded(true)}
            />
          )}
          {line !== null && <div className="template-editor__loading">{line}</div>}
        </div>
      </div>
    </OverlayCard>
  );
}
