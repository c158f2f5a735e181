import { invoke } from "../platform";
import { EditContextMenu } from "../shell/EditContextMenu";
import { WinHeader } from "../shell/WinHeader";
import { UpdateErrorLine, UpdatePill } from "../update";

// Placeholder until the convert panel is built: only its frame.
export function ConvertPanel() {
  const hide = () => void invoke("hide_convert_panel").catch(() => undefined);
  return (
    <>
      <EditContextMenu />
      <WinHeader title="Velmo" onClose={hide} actions={<UpdatePill />} />
      <UpdateErrorLine />
    </>
  );
}
