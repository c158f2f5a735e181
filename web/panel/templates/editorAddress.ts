import { serviceOrigin } from "../../platform";
import type { TemplateId } from "./templateTypes";

export const editorPagePath = "/user/profile/set-word-template-simple";

/** The service's template editor page; `id` only when an existing template is edited. */
export function editorAddress(loginToken: string, id: TemplateId | null, origin = serviceOrigin): string {
  const query = new URLSearchParams({ login_token: loginToken, source: "desktop" });
  if (id !== null) query.set("id", String(id));
  return `${origin}${editorPagePath}?${query}`;
}

/** Whether a window message is the editor page's report of a save. */
export function isTemplateSavedMessage(event: Pick<MessageEvent, "origin" | "data">, origin = serviceOrigin): boolean {
  if (event.origin !== origin) return false;
  const type = (event.data as { type?: unknown } | null)?.type;
  return type === "template_saved" || type === "template_saved_and_use";
}
