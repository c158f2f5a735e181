import { useEffect, useState } from "react";
import { invoke } from "../platform";

// Chooses the page by the URL hash, once, when the page loads.
export function AppRoot() {
  const hash = window.location.hash;
  if (hash === "#/convert-panel") return <PanelPlaceholder />;
  return null;
}

function PanelPlaceholder() {
  const [version, setVersion] = useState<string>("");
  useEffect(() => {
    invoke("get_app_version").then(setVersion, () => setVersion(""));
  }, []);
  return (
    <main id="panel-placeholder" style={{ background: "#fff", height: "100vh", margin: 0, fontFamily: "sans-serif" }}>
      <h1>Velmo</h1>
      <p data-testid="version">{version}</p>
    </main>
  );
}
