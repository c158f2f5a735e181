import { createContext } from "react";

export type OverlayKey = "login" | "account" | "templateEditor" | "settings";

export type OverlayContextValue = {
  /** The overlay shown now, or "none". */
  overlay: "none" | OverlayKey;
  /** The data given with the last `open`; kept by `close`. */
  openData: unknown;
  open: (name: OverlayKey, data?: unknown) => void;
  close: () => void;
};

export const OverlayContext = createContext<OverlayContextValue | null>(null);
