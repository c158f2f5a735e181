// The clipboard subsystem's front end: share platforms, the clipboard hook, the float-notify page.
export {
  defaultSharePlatforms,
  extractShareLink,
  findPlatformById,
  findPlatformByHost,
  isValidPlatformList,
  platformNameOfText,
  pushShareHosts,
  refreshSharePlatforms,
  sharePlatformList,
  sharePlatformNames,
} from "./sharePlatforms";
export type { SharePlatform } from "./sharePlatforms";
export { isConvertPanelWindow, looksLikeMarkdown, useClipboardContent } from "./useClipboardContent";
export type { ClipboardContent } from "./useClipboardContent";
