import type { OfficialTemplate, TemplateSelection, TemplateType, UserTemplate } from "./templateTypes";

/** The name of a template of this type when it has none of its own, or is not in the list. */
export const fallbackNames: Record<TemplateType, string> = {
  default: "默认模板",
  user: "用户模板",
  official: "官方模板",
};

/** A template's own name, or the fallback of its type when it is missing or empty. */
export function nameOrFallback(type: TemplateType, name: string | null | undefined): string {
  return typeof name === "string" && name !== "" ? name : fallbackNames[type];
}

/** The name shown in the panel's template row. */
export function templateSelectionName(
  selection: TemplateSelection,
  userTemplates: UserTemplate[],
  officialTemplates: OfficialTemplate[],
): string {
  switch (selection.type) {
    case "default":
      return fallbackNames.default;
    case "user":
      return nameOrFallback("user", userTemplates.find((t) => t.id === selection.id)?.title);
    case "official":
      return nameOrFallback("official", officialTemplates.find((t) => t.id === selection.id)?.name);
  }
}

/** The letter on a card's tile: the name's first character, upper-cased. */
export function tileLetter(name: string): string {
  const [first = ""] = Array.from(name);
  return first.toUpperCase();
}
