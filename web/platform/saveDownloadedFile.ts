// Saving a downloaded document with `save_downloaded_file`. The bytes cross the bridge as bytes,
// beside the call (see `invokeWithBytes`), never as text to be written, converted and parsed.
import { invokeWithBytes } from "./bridge";
import type { SavedFile } from "./commands";

export function saveDownloadedFile({
  fileName,
  bytes,
  downloadDir,
}: {
  fileName: string;
  bytes: Uint8Array;
  downloadDir?: string | null;
}): Promise<SavedFile> {
  return invokeWithBytes<SavedFile>("save_downloaded_file", { fileName, downloadDir: downloadDir ?? null }, { bytes });
}
