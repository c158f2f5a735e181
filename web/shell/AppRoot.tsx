import { lazy, Suspense } from "react";

// Each page its own chunk with its own style sheet: the panel window never loads the notice, and
// the notice's window never loads the panel (its preview alone is most of the front end).
const FloatNotify = lazy(() => import("../clipboard/FloatNotify").then((m) => ({ default: m.FloatNotify })));
const ConvertPanelPage = lazy(() => import("./ConvertPanelPage").then((m) => ({ default: m.ConvertPanelPage })));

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
        <Suspense fallback={null}>
          <ConvertPanelPage />
        </Suspense>
      );
    default:
      return null;
  }
}
