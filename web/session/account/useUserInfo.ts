import { useEffect, useState } from "react";
import { apiPaths, type ApiResponse, type UserInfo } from "../serviceApi";
import { authedFetch } from "../serviceClient";

/** The signed-in user's profile, asked at opening and again whenever the token changes. */
export function useUserInfo(token: string, clearAuth: () => Promise<void>) {
  const [userInfo, setUserInfo] = useState<UserInfo | null>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let shown = true;
    const load = async () => {
      if (!token) return;
      try {
        const answer = await authedFetch(apiPaths.getUserInfo, { method: "GET" }, token, clearAuth);
        const json = (await answer.json()) as ApiResponse<UserInfo> | null;
        if (shown && json?.success && json.data) setUserInfo(json.data);
      } catch {
        // a failed request or an answer that is not JSON keeps what is shown
      }
    };
    void load().finally(() => shown && setLoading(false));
    return () => {
      shown = false;
    };
  }, [token, clearAuth]);

  return { userInfo, loading };
}
