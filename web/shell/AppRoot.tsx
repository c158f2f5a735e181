import { lazy, Suspense } from "react";
import { ConvertPanel } from "../panel/ConvertPanel";
import { OverlayProvider } from "./OverlayProvider";
import { overlayTable } from "./overlayTable";

// Its own chunk with its own style sheet: the panel window never loads it.
const FloatNotify = lazy(() => import("../clipboard/FloatNotify").then((m) => ({ default: m.FloatNotify })));

/** Chooses the page from the whole URL hash, once: nothing here re-renders on a hash change. */
export function AppRoot() {
  switch (window.location.hash) {
    case "#/float-notify":
      return (
        <Suspense fallback={null}>
          <FloatNotify />
        </Suspense>
      );
    case "#/convert-panel":
      return (
        <OverlayProvider overlays={overlayTable}>
          <ConvertPanel />
        </OverlayProvider>
      );
    default:
      return null;
  }
}
