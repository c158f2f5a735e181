// Typed wrappers of the program's own commands, so a misspelt name or argument fails to compile.
import { invokeRaw } from "./bridge";

export type ClipboardEntry = { content: string; kind: "link" | "markdown" };
export type AppSettings = { clipboardListening: boolean; floatNotify: boolean };
export type SavedFile = { fileName: string; path: string };

type Commands = {
  get_latest_clipboard: [Record<string, never>, ClipboardEntry | null];
  open_convert_panel: [{ autoParseLink?: boolean | null }, null];
  hide_convert_panel: [Record<string, never>, null];
  set_ai_share_hosts: [{ hosts: string[] }, null];
  set_app_settings: [{ settings: AppSettings }, null];
  is_autostart_enabled: [Record<string, never>, boolean];
  set_autostart_enabled: [{ enabled: boolean }, null];
  select_download_dir: [{ currentDir?: string | null }, string | null];
  save_downloaded_file: [{ fileName: string; bytes: number[]; downloadDir?: string | null }, SavedFile];
  open_path: [{ path: string }, null];
  reveal_path: [{ path: string }, null];
  read_clipboard_text: [Record<string, never>, string | null];
  get_app_version: [Record<string, never>, string];
  get_pending_update: [Record<string, never>, string | null];
  install_update: [Record<string, never>, null];
};

export type CommandName = keyof Commands;

export function invoke<C extends CommandName>(
  cmd: C,
  ...args: Commands[C][0] extends Record<string, never> ? [] : [Commands[C][0]]
): Promise<Commands[C][1]> {
  return invokeRaw<Commands[C][1]>(cmd, (args[0] ?? {}) as Record<string, unknown>);
}
