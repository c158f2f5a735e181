import { invoke, type SavedFile } from "./commands";

/** Writes downloaded bytes into the download folder under a name that overwrites nothing. */
export function saveDownloadedFile({
  fileName,
  bytes,
  downloadDir,
}: {
  fileName: string;
  bytes: Uint8Array;
  downloadDir: string | null;
}): Promise<SavedFile> {
  return invoke("save_downloaded_file", { fileName, bytes: Array.from(bytes), downloadDir });
}
