// Saving a downloaded file: the only caller of `save_downloaded_file`, so the way the bytes cross
// the bridge is decided in one place.
import { invoke, type SavedFile } from "./commands";

export type SaveDownloadedFileArgs = { fileName: string; bytes: Uint8Array; downloadDir: string | null };

/** Writes `bytes` into the folder (null: the user's download folder) without overwriting a file. */
export function saveDownloadedFile({ fileName, bytes, downloadDir }: SaveDownloadedFileArgs): Promise<SavedFile> {
  return invoke("save_downloaded_file", { fileName, bytes: Array.from(bytes), downloadDir });
}
