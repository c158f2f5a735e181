// Fetching a generated document from the service's file host and saving it into the download folder.
import { fetch, loadStore, saveDownloadedFile, type SavedFile } from "../platform";
import type { ExportFormat } from "./exportFormat";
import { fileNameFromUrl } from "./fileNameFromUrl";
import { SETTINGS_FILE, downloadDirOf } from "./storedSettings";

export { fileNameFromUrl } from "./fileNameFromUrl";

/** The folder the user chose, or null for the system's download folder (also when it cannot be read). */
async function chosenDownloadDir(): Promise<string | null> {
  try {
    const store = await loadStore(SETTINGS_FILE, { autoSave: false });
    return downloadDirOf(await store.get("downloadDir"));
  } catch {
    return null;
  }
}

/**
 * Downloads `url` (no authorisation: the file hosts serve generated files openly) and saves it under
 * the name its URL gives, never overwriting a file. Rejects with "下载失败" for an answer outside
 * 200–299, otherwise with the HTTP client's or the save's own error.
 */
export async function downloadAndSave(url: string, format: ExportFormat): Promise<SavedFile> {
  const response = await fetch(url, { method: "GET" });
  if (!response.ok) throw new Error("下载失败");
  const bytes = await response.bytes();
  const fileName = fileNameFromUrl(url, format);
  const downloadDir = await chosenDownloadDir();
  return saveDownloadedFile({ fileName, bytes, downloadDir });
}
