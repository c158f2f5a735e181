import { lazy, Suspense, useEffect } from "react";
import { runInitialCheck } from "../session/session";

// Each page its own chunk with its own style sheet: the panel window never loads the notice, and
// the notice's window never loads the panel (its preview alone is most of the front end).
const FloatNotify = lazy(() => import("../clipboard/FloatNotify").then((m) => ({ default: m.FloatNotify })));
const ConvertPanelPage = lazy(() => import("./ConvertPanelPage").then((m) => ({ default: m.ConvertPanelPage })));

/**
 * The panel draws once the stored session is known: its check starts with the page, while the
 * panel's chunk loads, so that the panel's first frame is the whole panel rather than its
 * loading line.
 */
function PanelRoute() {
  useEffect(() => {
    void runInitialCheck();
  }, []);
  return (
    <Suspense fallback={null}>
      <ConvertPanelPage />
    </Suspense>
  );
}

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
      return <PanelRoute />;
    default:
      return null;
  }
}
