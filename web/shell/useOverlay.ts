import { useContext } from "react";
import { OverlayContext, type OverlayContextValue } from "./OverlayContext";

export function useOverlay(): OverlayContextValue {
  const value = useContext(OverlayContext);
  if (!value) throw new Error("useOverlay 必须在 OverlayProvider 内使用");
  return value;
}
