import { useEffect } from "react";
import { refreshSharePlatforms } from "../clipboard/sharePlatforms";
import { useClipboardContent } from "../clipboard/useClipboardContent";
import { invoke } from "../platform";
import { EditContextMenu } from "../shell/EditContextMenu";
import { WinHeader } from "../shell/WinHeader";

// Placeholder until the convert panel is built: its frame, its clipboard hook and the share-platform
// refresh that the panel does once at mount.
export function ConvertPanel() {
  const hide = () => void invoke("hide_convert_panel").catch(() => undefined);
  useClipboardContent();
  useEffect(() => {
    void refreshSharePlatforms();
  }, []);
  return (
    <>
      <EditContextMenu />
      <WinHeader title="Velmo" onClose={hide} />
    </>
  );
}
