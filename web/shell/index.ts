// The frame that the pages build on.
export { EditContextMenu } from "./EditContextMenu";
export { OverlayCard } from "./OverlayCard";
export type { OverlayContextValue, OverlayKey } from "./OverlayContext";
export { OverlayProvider } from "./OverlayProvider";
export type { OverlayTable } from "./OverlayProvider";
export { overlayTable } from "./overlayTable";
export { useOverlay } from "./useOverlay";
export { WinHeader } from "./WinHeader";
export { activateOnKeys } from "./buttonKeys";
export { Spinner } from "./Spinner";
export { dragWindowAfterMove } from "./windowDrag";
export * from "./icons";
