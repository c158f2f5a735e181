// Fetches a generated file and saves it into the download folder without overwriting anything.
import { fetch, saveDownloadedFile, Store, type SavedFile } from "../platform";
import type { ExportFormat } from "../session/serviceApi";

const extensions: Record<ExportFormat, string> = { word: "docx", pdf: "pdf", excel: "xlsx", image: "png", md: "md" };

const RESERVED = /[\\/:*?"<>|]/g;
// The JavaScript whitespace class, spelt out.
const WHITESPACE_RUN = /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+/g;
const EDGE_WHITESPACE = /^[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+|[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+$/g;

/** A file name for the file behind `url`; the format decides only the default name. */
export function fileNameFromUrl(url: string, format: ExportFormat): string {
  const fallback = `Velmo-${Date.now()}.${extensions[format]}`;
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    return fallback;
  }
  const last = path.split("/").filter((piece) => piece !== "").at(-1);
  if (last === undefined || last === "." || last === "..") return fallback;
  let decoded: string;
  try {
    decoded = decodeURIComponent(last);
  } catch {
    decoded = last;
  }
  const name = decoded.replace(RESERVED, "-").replace(WHITESPACE_RUN, " ").replace(EDGE_WHITESPACE, "");
  return name.includes(".") && name !== "." && name !== ".." ? name : fallback;
}

async function downloadDir(): Promise<string | null> {
  try {
    const settings = await Store.load("settings.json", { autoSave: false });
    const dir = await settings.get("downloadDir");
    return typeof dir === "string" && dir.trim() !== "" ? dir : null;
  } catch {
    return null;
  }
}

/** Downloads the file at `url` and saves it; rejects with "下载失败" for a status that is not ok. */
export async function downloadAndSave(url: string, format: ExportFormat): Promise<SavedFile> {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error("下载失败");
  const bytes = await answer.bytes();
  const fileName = fileNameFromUrl(url, format);
  return saveDownloadedFile({ fileName, bytes, downloadDir: await downloadDir() });
}
