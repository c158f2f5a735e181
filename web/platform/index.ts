// The only way the rest of the front end reaches the native side; tests replace this module.
export { invoke } from "./commands";
export type { AppSettings, ClipboardEntry, CommandName, SavedFile } from "./commands";
export { invokeRaw } from "./bridge";
export { saveDownloadedFile } from "./saveDownloadedFile";
export { emit, emitTo, listen } from "./events";
export type { UnlistenFn } from "./events";
export { getCurrentWindow } from "./window";
export type { CurrentWindow } from "./window";
export { fileHosts, serviceOrigin } from "./config";
export { fetch, HttpResponse } from "./http";
export type { HttpBody, HttpRequestInit } from "./http";
export { Store, loadStore } from "./store";
export type { StoreOptions } from "./store";
export { openUrl } from "./opener";
export { deleteCredential, readCredential, writeCredential } from "./keyring";
export type { CredentialName } from "./keyring";
export { createWindow, getWindowQueries } from "./windowQueries";
export type { Monitor, PhysicalPosition, PhysicalSize, WindowOptions, WindowQueries } from "./windowQueries";
