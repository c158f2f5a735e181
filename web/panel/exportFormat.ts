/** A document format the service makes; it picks the endpoint, the button and the file extension. */
export type ExportFormat = "word" | "pdf" | "excel" | "image" | "md";
