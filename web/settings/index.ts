// Temporary stand-in until the settings module is merged: the names the panel uses, minimally.
import { fetch, invoke, type SavedFile } from "../platform";

export async function downloadAndSave(url: string, format: string): Promise<SavedFile> {
  const response = await fetch(url);
  if (!response.ok) throw new Error("下载失败");
  const bytes = new Uint8Array(await response.arrayBuffer());
  const name = new URL(url).pathname.split("/").filter(Boolean).pop() ?? `Velmo-${Date.now()}.${format}`;
  return invoke("save_downloaded_file", { fileName: decodeURIComponent(name), bytes: Array.from(bytes), downloadDir: null });
}
