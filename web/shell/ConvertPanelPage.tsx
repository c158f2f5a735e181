import { ConvertPanel } from "../panel/ConvertPanel";
import { OverlayProvider } from "./OverlayProvider";
import { overlayTable } from "./overlayTable";

/** The convert panel window's page: the panel with the overlays it opens. */
export function ConvertPanelPage() {
  return (
    <OverlayProvider overlays={overlayTable}>
      <ConvertPanel />
    </OverlayProvider>
  );
}
