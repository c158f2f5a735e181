// The page's handle of "auth.json": opened on first use and kept for the page's life. A failure to
// open it stays too, so every later use in this page fails the same way.
import { Store } from "../platform";

let handle: Promise<Store> | undefined;

export function authFile(): Promise<Store> {
  handle ??= Store.load("auth.json", { autoSave: false });
  return handle;
}
