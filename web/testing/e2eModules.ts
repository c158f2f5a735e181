// Built only into test builds (see vite.config.ts): end-to-end tests import this by its fixed name,
// "/assets/e2e-modules.js", from inside the page, and reach the very module instances the page runs.
export { downloadAndSave, fileNameFromUrl } from "../settings/downloadAndSave";
export { getAuthSnapshot, startAuthListener } from "../session/useAuth";
export { track } from "../session/usageEvents";
