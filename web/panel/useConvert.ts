import { useCallback, useEffect, useRef, useState } from "react";
import type { SavedFile } from "../platform";
import { authedFetch, track, useAuth } from "../session";
import { downloadAndSave } from "../settings";
import { buildConvertRequest, convertEndpoints, type TemplateId } from "./convertRequest";
import type { ExportFormat } from "./exportFormat";

export type ConvertStatus = "idle" | "loading" | "success" | "error";

/** A file that the service generated but that could not be downloaded or saved. */
export interface DownloadIssue {
  url: string;
  format: ExportFormat;
}

export interface ConvertState {
  status: ConvertStatus;
  error: string | null;
  result: SavedFile | null;
  downloadIssue: DownloadIssue | null;
}

export interface ConvertInput {
  answer: string;
  format: ExportFormat;
  templateId: TemplateId | null;
}

export const downloadFailedMessage = "文件已生成，但下载失败";
export const serverFailedMessage = "转换失败，请重试";
export const networkFailedMessage = "网络请求失败，请检查网络后重试";
/** How long a format button keeps its "完成" look after a save. */
export const successLookMs = 1500;

const initialState: ConvertState = { status: "idle", error: null, result: null, downloadIssue: null };

type Answer = { success?: unknown; message?: unknown; data?: { url?: unknown } | null } | null;

/** The conversion of the panel's text on the service, and the download and save of its file. */
export function useConvert() {
  const { token, clearAuth } = useAuth();
  const [state, setState] = useState<ConvertState>(initialState);
  const current = useRef(state);
  current.current = state;
  const returnToIdle = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelReturnToIdle = useCallback(() => {
    if (returnToIdle.current !== null) clearTimeout(returnToIdle.current);
    returnToIdle.current = null;
  }, []);

  useEffect(() => cancelReturnToIdle, [cancelReturnToIdle]);

  const saved = useCallback(
    (result: SavedFile) => {
      setState({ status: "success", error: null, result, downloadIssue: null });
      cancelReturnToIdle();
      returnToIdle.current = setTimeout(() => {
        returnToIdle.current = null;
        setState((previous) => ({ ...previous, status: "idle" }));
      }, successLookMs);
    },
    [cancelReturnToIdle],
  );

  const convert = useCallback(
    async ({ answer, format, templateId }: ConvertInput) => {
      if (!token) return;
      setState({ status: "loading", error: null, result: null, downloadIssue: null });
      cancelReturnToIdle();
      void track("desktop_convert", { format });

      let body: Answer;
      try {
        const response = await authedFetch(
          convertEndpoints[format],
          { method: "POST", body: JSON.stringify(buildConvertRequest(answer, templateId)) },
          token,
          clearAuth,
        );
        // The envelope decides, whatever the HTTP status.
        body = JSON.parse(await response.text()) as Answer;
      } catch {
        setState({ status: "error", error: networkFailedMessage, result: null, downloadIssue: null });
        void track("desktop_convert_fail", { format, reason: "network" });
        return;
      }

      const url = body?.data?.url;
      if (body?.success !== true || typeof url !== "string" || url === "") {
        const message = body?.message;
        const error = message === undefined || message === null ? serverFailedMessage : String(message);
        setState({ status: "error", error, result: null, downloadIssue: null });
        void track("desktop_convert_fail", { format, reason: "server" });
        return;
      }

      try {
        saved(await downloadAndSave(url, format));
        void track("desktop_convert_success", { format });
      } catch {
        setState({ status: "error", error: downloadFailedMessage, result: null, downloadIssue: { url, format } });
        void track("desktop_convert_fail", { format, reason: "download" });
      }
    },
    [token, clearAuth, cancelReturnToIdle, saved],
  );

  const retryDownload = useCallback(async () => {
    const issue = current.current.downloadIssue;
    if (!issue) return;
    setState({ status: "loading", error: downloadFailedMessage, result: null, downloadIssue: issue });
    try {
      saved(await downloadAndSave(issue.url, issue.format));
    } catch {
      setState({ status: "error", error: downloadFailedMessage, result: null, downloadIssue: issue });
    }
  }, [saved]);

  const reset = useCallback(() => setState(initialState), []);
  const clearResult = useCallback(() => setState((previous) => ({ ...previous, result: null })), []);

  return { ...state, convert, retryDownload, reset, clearResult };
}
