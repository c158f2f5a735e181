import { DownloadIcon } from "../shell/icons";
import { startUpdateInstall } from "./updatePrompt";
import { useUpdatePrompt } from "./useUpdatePrompt";
import "./update.css";

/** The header's pill for a known newer release; a click installs it. */
export function UpdatePill() {
  const prompt = useUpdatePrompt();
  if (!prompt) return null;
  const installing = prompt.phase === "installing";
  const label = `发现新版本 v${prompt.version}，点击更新`;
  return (
    <button
      type="button"
      className={installing ? "cv-update-pill cv-update-pill--installing" : "cv-update-pill"}
      title={label}
      aria-label={label}
      disabled={installing}
      onClick={() => void startUpdateInstall()}
    >
      <DownloadIcon size={12} />
      {installing ? "更新中" : "新版本"}
    </button>
  );
}
