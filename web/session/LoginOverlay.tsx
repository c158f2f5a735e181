import { useEffect, useState } from "react";
import { OverlayCard } from "../shell/OverlayCard";
import { useOverlay } from "../shell/useOverlay";
import { LOGIN_FRAME_MIN_HEIGHT, loginPageUrl, readLoginMessage } from "./loginMessages";
import { getDeviceId, serviceOrigin } from "./serviceClient";
import { useAuth } from "./useAuth";
import "./LoginOverlay.css";

// Signing in stores the tokens in the system's credential store; without one there is no session.
export const credentialStoreUnavailable = "系统凭据存储不可用，无法保存登录状态";

/** The service's own login page in a frame; it reports back by window messages. */
export function LoginOverlay() {
  const { close } = useOverlay();
  const { handleLoginSuccess } = useAuth();
  const [pageUrl, setPageUrl] = useState<string | null>(null);
  const [frameHeight, setFrameHeight] = useState(LOGIN_FRAME_MIN_HEIGHT);
  const [storeFailed, setStoreFailed] = useState(false);

  useEffect(() => {
    let shown = true;
    void getDeviceId().then((deviceId) => shown && setPageUrl(loginPageUrl(serviceOrigin, deviceId)));
    return () => {
      shown = false;
    };
  }, []);

  useEffect(() => {
    let shown = true;
    const onMessage = (event: MessageEvent) => {
      const action = readLoginMessage(event.origin, event.data, serviceOrigin);
      if (!action) return;
      if (action.kind === "height") setFrameHeight(action.height);
      else if (action.kind === "close") close();
      else {
        setStoreFailed(false);
        handleLoginSuccess(action.token, action.refreshToken).then(
          // Closing only this overlay, not one opened in its place meanwhile.
          () => shown && close(),
          // The tokens could not be stored: stay open, still signed out, and say why.
          () => shown && setStoreFailed(true),
        );
      }
    };
    window.addEventListener("message", onMessage);
    return () => {
      shown = false;
      window.removeEventListener("message", onMessage);
    };
  }, [close, handleLoginSuccess]);

  return (
    <OverlayCard onClose={close} className="overlay-card--login" hideClose>
      {storeFailed && (
        <p className="login-error" role="alert">
          {credentialStoreUnavailable}
        </p>
      )}
      {pageUrl === null ? (
        <div className="overlay-loading">登录页加载中...</div>
      ) : (
        <iframe
          src={pageUrl}
          title="Velmo登录"
          scrolling="no"
          style={{ width: "100%", height: `${frameHeight}px`, border: "none", display: "block" }}
        />
      )}
    </OverlayCard>
  );
}
