import type { ComponentType } from "react";
import { ExcelFileIcon, ImageFileIcon, MarkdownFileIcon, PdfFileIcon, WordFileIcon, type IconProps } from "../shell/icons";
import type { ExportFormat } from "./exportFormat";

export interface FormatButton {
  format: ExportFormat;
  label: string;
  Icon: ComponentType<IconProps>;
  look: "primary" | "secondary";
}

/** The export buttons in display order, two to a row. */
export const formatButtons: readonly FormatButton[] = [
  { format: "word", label: "Word", Icon: WordFileIcon, look: "primary" },
  { format: "pdf", label: "PDF", Icon: PdfFileIcon, look: "secondary" },
  { format: "image", label: "图片", Icon: ImageFileIcon, look: "secondary" },
  { format: "excel", label: "Excel", Icon: ExcelFileIcon, look: "secondary" },
  { format: "md", label: "MD", Icon: MarkdownFileIcon, look: "secondary" },
];
