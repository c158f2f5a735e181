import type { ExportFormat } from "./exportFormat";

/** The service's conversion endpoint of each format. */
export const convertEndpoints: Record<ExportFormat, string> = {
  word: "/v11/convert-to-word",
  pdf: "/v11/convert-to-pdf",
  excel: "/v11/convert-to-excel",
  image: "/v11/convert-to-image",
  md: "/v11/convert-to-md",
};

export type TemplateId = string | number;

export interface ConvertRequest {
  answer: string;
  channel: "desktop";
  templateId?: TemplateId;
}

/** The body of a conversion: the key order is fixed, and the default template sends no `templateId`. */
export function buildConvertRequest(answer: string, templateId: TemplateId | null | undefined): ConvertRequest {
  const request: ConvertRequest = { answer, channel: "desktop" };
  if (templateId !== null && templateId !== undefined) request.templateId = templateId;
  return request;
}
