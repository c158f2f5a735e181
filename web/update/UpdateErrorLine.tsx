import { useUpdatePrompt } from "./useUpdatePrompt";
import "./update.css";

/** The failed installation's message, first in the panel's actions column. */
export function UpdateErrorLine() {
  const error = useUpdatePrompt()?.error;
  return error ? <div className="cv-update-error">{error}</div> : null;
}
