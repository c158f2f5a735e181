// The session with the conversion service: client, tokens, usage events, sign-in and account.
export * from "./serviceApi";
export {
  authedFetch,
  deleteTokens,
  fetchLoginToken,
  getDeviceId,
  parseTokenPair,
  readRefreshToken,
  readSessionToken,
  saveTokens,
  serviceOrigin,
} from "./serviceClient";
export type { AuthedRequestInit } from "./serviceClient";
export { setUsageUserId, track, trackInstallAndDailyActive } from "./usageEvents";
export {
  applyAuthChanged,
  broadcastAuthChanged,
  clearAuth,
  getAuthSnapshot,
  handleLoginSuccess,
  runInitialCheck,
  setAuthSnapshot,
  startAuthListener,
  subscribeAuth,
  useAuth,
  validateToken,
} from "./useAuth";
export type { AuthSnapshot } from "./useAuth";
export { LoginOverlay } from "./LoginOverlay";
export { AccountOverlay } from "./account/AccountOverlay";
export { fetchConvertRecords } from "./account/fetchConvertRecords";
