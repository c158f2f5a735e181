// Settings and saving downloaded documents.
export { downloadAndSave, fileNameFromUrl } from "./downloadAndSave";
export type { ExportFormat } from "./exportFormat";
export { defaultSettings } from "./storedSettings";
export type { StoredSettings } from "./storedSettings";
