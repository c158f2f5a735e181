import { apiPaths, type ApiResponse, type ConvertRecordsPage } from "../serviceApi";
import { authedFetch } from "../serviceClient";

/** One page of the user's export records (20 to a page), or none when the service refuses. */
export async function fetchConvertRecords(
  page: number,
  token: string,
  onAuthFail: () => unknown,
): Promise<ConvertRecordsPage | null> {
  const answer = await authedFetch(`${apiPaths.myConvertRecord}?page=${page}&page_size=20`, { method: "GET" }, token, onAuthFail);
  if (!answer.ok) return null;
  const json = (await answer.json()) as ApiResponse<ConvertRecordsPage> | null;
  return json?.success && json.data != null ? json.data : null;
}
