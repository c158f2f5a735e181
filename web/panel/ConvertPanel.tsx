import { useEffect } from "react";
import { refreshSharePlatforms } from "../clipboard/sharePlatforms";
import { useClipboardContent } from "../clipboard/useClipboardContent";
import { invoke } from "../platform";
import { trackInstallAndDailyActive, useAuth } from "../session";
import { useSettings } from "../settings/useSettings";
import { EditContextMenu } from "../shell/EditContextMenu";
import { GearIcon, UserIcon } from "../shell/icons";
import { useOverlay } from "../shell/useOverlay";
import { WinHeader } from "../shell/WinHeader";
import { UpdateErrorLine, UpdatePill } from "../update";

// Placeholder until the convert panel is built: its frame, the update pill, the settings and account
// buttons, the sign-in prompt, the load and push of the stored settings, the clipboard hook, the
// session, and at mount the usage events and the share-platform refresh.
export function ConvertPanel() {
  const { open } = useOverlay();
  useClipboardContent();
  useSettings();
  const { isLoggedIn, isChecking } = useAuth();
  useEffect(() => {
    void trackInstallAndDailyActive();
    void refreshSharePlatforms();
  }, []);

  const hide = () => void invoke("hide_convert_panel").catch(() => undefined);
  if (isChecking) return <div className="cv cv--loading">加载中…</div>;
  const actions = (
    <>
      <UpdatePill />
      <button type="button" className="win-header__btn" aria-label="设置" onClick={() => open("settings")}>
        <GearIcon size={16} />
      </button>
      <button type="button" className="win-header__btn" aria-label="账户" onClick={() => open(isLoggedIn ? "account" : "login")}>
        <UserIcon size={16} />
      </button>
    </>
  );
  return (
    <div className="cv">
      <EditContextMenu />
      <WinHeader title="Velmo" onClose={hide} actions={actions} />
      <UpdateErrorLine />
      {!isLoggedIn && (
        <div className="cv-login">
          <div>登录后即可开始转换</div>
          <button type="button" onClick={() => open("login")}>
            登录账号
          </button>
        </div>
      )}
    </div>
  );
}
