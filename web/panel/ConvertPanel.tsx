import { useEffect } from "react";
import { refreshSharePlatforms } from "../clipboard/sharePlatforms";
import { invoke } from "../platform";
import { EditContextMenu } from "../shell/EditContextMenu";
import { WinHeader } from "../shell/WinHeader";

// Placeholder until the convert panel is built: its frame, and the share-platform refresh that
// the panel does once at mount.
export function ConvertPanel() {
  const hide = () => void invoke("hide_convert_panel").catch(() => undefined);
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
