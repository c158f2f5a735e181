import type { ConvertRecord, ExportFormat } from "../serviceApi";

/** The record's kind from its type and file address; the first rule that holds decides. */
export function recordKind(record: Pick<ConvertRecord, "convert_type" | "remote_file_name">): ExportFormat {
  const text = `${record.convert_type ?? ""} ${record.remote_file_name ?? ""}`.toLowerCase();
  if (text.includes("pdf")) return "pdf";
  if (["excel", "xlsx", "xls"].some((sign) => text.includes(sign))) return "excel";
  if (["image", "图片", "png", "jpg"].some((sign) => text.includes(sign))) return "image";
  if (text.includes("markdown") || text.endsWith(".md")) return "md";
  return "word";
}
