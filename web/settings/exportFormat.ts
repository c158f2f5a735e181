/** The kinds of document the service converts into. */
export type ExportFormat = "word" | "pdf" | "excel" | "image" | "md";

export const extensionOfFormat: Record<ExportFormat, string> = {
  word: "docx",
  pdf: "pdf",
  excel: "xlsx",
  image: "png",
  md: "md",
};
