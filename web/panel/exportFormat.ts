// The format type is the download routine's; the panel names it from here.
export type { ExportFormat } from "../settings";
