import type { TemplateId } from "../convertRequest";

export type { TemplateId };

/** A template of the signed-in user, as the service lists it. */
export interface UserTemplate {
  id: TemplateId;
  title?: string | null;
}

/** A template the service offers to everybody. */
export interface OfficialTemplate {
  id: TemplateId;
  name?: string | null;
}

/** The template conversions use; ids stay exactly as the service sent them. */
export type TemplateSelection =
  | { type: "default" }
  | { type: "official"; id: TemplateId }
  | { type: "user"; id: TemplateId };

export type TemplateType = TemplateSelection["type"];

export const defaultSelection: TemplateSelection = { type: "default" };

/** The template id a conversion sends: none for the default template. */
export function templateIdOf(selection: TemplateSelection): TemplateId | null {
  return selection.type === "default" ? null : selection.id;
}
