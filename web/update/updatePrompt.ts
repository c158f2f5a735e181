// The page's update prompt: the version of a known newer release, whether it is being installed,
// and the error of the last failed installation. One value per page, shared by the pill in the
// header and the error line in the actions column; it follows `update-available` and the pending
// version while at least one of them is mounted.
import { invoke, listen, type UnlistenFn } from "../platform";
import { track } from "../session/usageEvents";

export type UpdatePrompt = {
  version: string;
  phase: "available" | "installing";
  error: string | null;
};

export const installFailedMessage = "更新下载失败，请稍后重试";
/** Shown when the program's folder is not writable and the administrator's step was refused. */
export const folderNotWritableMessage = "程序所在的文件夹不可写，无法安装更新";
// How the native install step begins its error in that case (followed by the folder).
const folderNotWritableError = "程序所在的文件夹不可写: ";

/** The error line for a failed installation: only an unwritable folder has a line of its own. */
export function installErrorMessage(reason: unknown): string {
  return typeof reason === "string" && reason.startsWith(folderNotWritableError) ? folderNotWritableMessage : installFailedMessage;
}

let prompt: UpdatePrompt | null = null;
const subscribers = new Set<() => void>();
let watchers = 0;
let stopWatching: (() => void) | null = null;

function setPrompt(next: UpdatePrompt | null) {
  prompt = next;
  for (const notify of subscribers) notify();
}

export function getUpdatePrompt(): UpdatePrompt | null {
  return prompt;
}

export function subscribeUpdatePrompt(notify: () => void): () => void {
  subscribers.add(notify);
  return () => void subscribers.delete(notify);
}

function onUpdateAvailable(version: string) {
  // A release announced during an installation is kept for after it; the running call must
  // settle before the pill can be clicked again.
  if (prompt?.phase === "installing") setPrompt({ ...prompt, version });
  else setPrompt({ version, phase: "available", error: null });
}

function watch(): () => void {
  let stopped = false;
  let unlisten: UnlistenFn | null = null;
  listen<string>("update-available", onUpdateAvailable).then(
    (remove) => (stopped ? remove() : (unlisten = remove)),
    () => undefined,
  );
  // A release found before this page subscribed.
  invoke("get_pending_update").then(
    (version) => {
      if (!stopped && typeof version === "string" && version !== "" && prompt === null)
        setPrompt({ version, phase: "available", error: null });
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** Starts following updates for one consumer; the returned function ends that. */
export function retainUpdateWatch(): () => void {
  watchers += 1;
  if (watchers === 1) stopWatching = watch();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    watchers -= 1;
    if (watchers > 0) return;
    stopWatching?.();
    stopWatching = null;
    setPrompt(null);
  };
}

/** The pill's click: installs the known release; the program restarts when it succeeds. */
export async function startUpdateInstall(): Promise<void> {
  if (prompt === null || prompt.phase === "installing") return;
  const { version } = prompt;
  setPrompt({ version, phase: "installing", error: null });
  void track("desktop_update_install", { version });
  try {
    await invoke("install_update");
  } catch (reason) {
    setPrompt({ version: prompt?.version ?? version, phase: "available", error: installErrorMessage(reason) });
  }
}
