// The name a downloaded document is saved under: the last piece of its URL's path, made safe to
// use as one file name, or "Velmo-<time>.<extension>" when the URL offers no usable name.
import { extensionOfFormat, type ExportFormat } from "./exportFormat";

// Characters no file name should hold: separators, the ones other systems reserve, control
// characters (a NUL cannot be part of a file name at all) and the bidirectional controls, which
// make a name display as another (report\u202excod.docx shows as "reportxcod.docx" reversed).
// Tab, line feed and the like are whitespace and fold into a space below instead.
const UNSAFE = /[\\/:*?"<>|\x00-\x08\x0e-\x1f\x7f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

export function fileNameFromUrl(url: string, format: ExportFormat): string {
  const fallback = `Velmo-${Date.now()}.${extensionOfFormat[format]}`;

  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    return fallback;
  }
  const last = path.split("/").filter(Boolean).pop();
  if (last === undefined || last === "." || last === "..") return fallback;

  let decoded = last;
  try {
    decoded = decodeURIComponent(last);
  } catch {
    // a stray "%" or bytes that are not UTF-8: keep the piece as it is written
  }

  const name = decoded.replace(UNSAFE, "-").replace(/\s+/g, " ").trim();
  return name.includes(".") && name !== "." && name !== ".." ? name : fallback;
}
