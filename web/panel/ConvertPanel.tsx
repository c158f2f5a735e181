import { useEffect } from "react";
import { refreshSharePlatforms } from "../clipboard/sharePlatforms";
import { useClipboardContent } from "../clipboard/useClipboardContent";
import { invoke } from "../platform";
import { useSettings } from "../settings/useSettings";
import { EditContextMenu } from "../shell/EditContextMenu";
import { GearIcon } from "../shell/icons";
import { useOverlay } from "../shell/useOverlay";
import { WinHeader } from "../shell/WinHeader";
import { UpdateErrorLine, UpdatePill } from "../update";

// Placeholder until the convert panel is built: its frame, the settings button, the load and push
// of the stored settings, the clipboard hook and the share-platform refresh at mount.
export function ConvertPanel() {
  const { open } = useOverlay();
  useSettings();
  useClipboardContent();
  useEffect(() => {
    void refreshSharePlatforms();
  }, []);
  const hide = () => void invoke("hide_convert_panel").catch(() => undefined);
  const actions = (
    <button type="button" className="win-header__btn" aria-label="设置" onClick={() => open("settings")}>
      <GearIcon size={16} />
    </button>
  );
  return (
    <>
      <EditContextMenu />
      <WinHeader
        title="Velmo"
        onClose={hide}
        actions={
          <>
            <UpdatePill />
            {actions}
          </>
        }
      />
      <UpdateErrorLine />
    </>
  );
}
