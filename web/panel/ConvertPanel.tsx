import { useEffect } from "react";
import { invoke } from "../platform";
import { trackInstallAndDailyActive, useAuth } from "../session";
import { EditContextMenu } from "../shell/EditContextMenu";
import { UserIcon } from "../shell/icons";
import { useOverlay } from "../shell/useOverlay";
import { WinHeader } from "../shell/WinHeader";

// Placeholder until the convert panel is built: its frame, the account button and the sign-in prompt.
export function ConvertPanel() {
  const { isLoggedIn, isChecking } = useAuth();
  const { open } = useOverlay();
  useEffect(() => void trackInstallAndDailyActive(), []);

  const hide = () => void invoke("hide_convert_panel").catch(() => undefined);
  if (isChecking) return <div className="cv cv--loading">加载中…</div>;
  const account = (
    <button type="button" className="win-header__btn" aria-label="账户" onClick={() => open(isLoggedIn ? "account" : "login")}>
      <UserIcon size={16} />
    </button>
  );
  return (
    <div className="cv">
      <EditContextMenu />
      <WinHeader title="Velmo" onClose={hide} actions={account} />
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
