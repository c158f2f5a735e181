// What the front end sends the conversion service and relies on in its answers. Every path lies
// under `serviceOrigin`; JSON answers come in the `ApiResponse` envelope.
import type { ExportFormat } from "../settings/exportFormat";

export type ApiResponse<T = unknown> = {
  success?: boolean;
  code?: number;
  message?: string;
  data?: T;
};

/** The session's tokens; an empty refresh token counts as none. */
export type TokenPair = { token: string; refreshToken: string };


export type { ExportFormat };

export type UserInfo = {
  id?: number;
  username?: string;
  phone?: string;
  avatar?: string;
  created_date?: string;
  account_view_data?: { convertedCount?: number | string; savedHours?: number | string };
};

export type ConvertRecord = {
  id: number | string;
  display_name?: string;
  channel?: string;
  convert_time?: string;
  convert_type?: string;
  remote_file_name?: string;
};

export type ConvertRecordsPage = { list?: ConvertRecord[]; total?: number; page?: number; page_size?: number };

export type UsageEvent = {
  event: string;
  platform: 5;
  user_id: number;
  session_id: string;
  properties: { device_id: string; os: string; app_version: string } & Record<string, unknown>;
};

export const apiPaths = {
  refreshToken: "/v11/refresh-token",
  getLoginToken: "/v11/get-login-token",
  getUserInfo: "/v11/get-user-info",
  myConvertRecord: "/v11/my-convert-record",
  log: "/v11/log",
  sharePlatforms: "/v11/public/share-platforms",
  extractUrl: "/v11/extract-url",
  convertTo: (format: ExportFormat) => `/v11/convert-to-${format}`,
  getWordTemplates: "/v11/get-word-templates",
  deleteWordTemplate: "/v11/delete-word-template",
} as const;

/** Pages of the service shown in frames; they report by window messages from `serviceOrigin`. */
export const pagePaths = {
  login: "/user/index/login-panel-simple",
  templateEditor: "/user/profile/set-word-template-simple",
} as const;
