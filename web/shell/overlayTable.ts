import { TemplateEditorOverlay } from "../panel/templates";
import { AccountOverlay } from "../session/account/AccountOverlay";
import { LoginOverlay } from "../session/LoginOverlay";
import { SettingsOverlay } from "../settings/SettingsOverlay";
import type { OverlayTable } from "./OverlayProvider";

/** The panel page's overlays by key; each overlay registers here as it is built. */
export const overlayTable: OverlayTable = {
  login: LoginOverlay,
  account: AccountOverlay,
  settings: SettingsOverlay,
  templateEditor: TemplateEditorOverlay,
};
