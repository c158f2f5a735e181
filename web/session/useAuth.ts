import { useEffect, useSyncExternalStore } from "react";
import { getAuthSnapshot, subscribeAuth } from "./authSnapshot";
import { clearAuth, handleLoginSuccess, runInitialCheck, startAuthListener } from "./session";

export { getAuthSnapshot, setAuthSnapshot, subscribeAuth } from "./authSnapshot";
export type { AuthSnapshot } from "./authSnapshot";
export { applyAuthChanged, broadcastAuthChanged, clearAuth, handleLoginSuccess, runInitialCheck, startAuthListener, validateToken } from "./session";

/** Whether the user is signed in, with which token; the first user starts the one initial check. */
export function useAuth() {
  const { token, isLoggedIn, isChecking } = useSyncExternalStore(subscribeAuth, getAuthSnapshot);
  useEffect(() => {
    startAuthListener();
    void runInitialCheck();
  }, []);
  return { token, isLoggedIn, isChecking, clearAuth, handleLoginSuccess };
}
