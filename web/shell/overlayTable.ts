import { TemplateEditorOverlay } from "../panel/templates";
import { SettingsOverlay } from "../settings/SettingsOverlay";
import type { OverlayTable } from "./OverlayProvider";

/** The panel page's overlays by key; each overlay registers here as it is built. */
export const overlayTable: OverlayTable = {
  settings: SettingsOverlay,
  templateEditor: TemplateEditorOverlay,
};
