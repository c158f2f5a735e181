import { useCallback, useMemo, useState, type ComponentType, type ReactNode } from "react";
import { OverlayContext, type OverlayContextValue, type OverlayKey } from "./OverlayContext";

export type OverlayTable = Partial<Record<OverlayKey, ComponentType>>;

type State = Pick<OverlayContextValue, "overlay" | "openData">;

/** Holds the panel page's one overlay at a time and draws it above `children`. */
export function OverlayProvider({ overlays, children }: { overlays: OverlayTable; children?: ReactNode }) {
  const [state, setState] = useState<State>({ overlay: "none", openData: undefined });

  // One state update, so the overlay sees its data on its first render.
  const open = useCallback((name: OverlayKey, data?: unknown) => setState({ overlay: name, openData: data }), []);
  const close = useCallback(() => setState((s) => ({ ...s, overlay: "none" })), []);

  const value = useMemo(() => ({ ...state, open, close }), [state, open, close]);
  const Overlay = state.overlay === "none" ? undefined : overlays[state.overlay];

  return (
    <OverlayContext.Provider value={value}>
      {children}
      {/* Keyed by name: another overlay starts fresh, the same one keeps its state. */}
      {Overlay && <Overlay key={state.overlay} />}
    </OverlayContext.Provider>
  );
}
