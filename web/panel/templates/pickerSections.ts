import { fallbackNames, nameOrFallback } from "./templateNames";
import type { OfficialTemplate, TemplateId, TemplateSelection, UserTemplate } from "./templateTypes";

export interface PickerCard {
  /** What a click on the card selects. */
  selection: TemplateSelection;
  name: string;
  selected: boolean;
}

export interface PickerSection {
  type: TemplateSelection["type"];
  /** The heading above the grid; the default card has none. */
  heading: string | null;
  cards: PickerCard[];
}

const sameTemplate = (selection: TemplateSelection, type: "official" | "user", id: TemplateId) =>
  selection.type === type && selection.id === id;

/** The picker's body: the default card, then the official and the user templates, each only when listed. */
export function pickerSections(
  officialTemplates: OfficialTemplate[],
  userTemplates: UserTemplate[],
  selection: TemplateSelection,
): PickerSection[] {
  const sections: PickerSection[] = [
    {
      type: "default",
      heading: null,
      cards: [{ selection: { type: "default" }, name: fallbackNames.default, selected: selection.type === "default" }],
    },
  ];
  if (officialTemplates.length > 0) {
    sections.push({
      type: "official",
      heading: "官方模板",
      cards: officialTemplates.map(({ id, name }) => ({
        selection: { type: "official", id },
        name: nameOrFallback("official", name),
        selected: sameTemplate(selection, "official", id),
      })),
    });
  }
  if (userTemplates.length > 0) {
    sections.push({
      type: "user",
      heading: "我的模板",
      cards: userTemplates.map(({ id, title }) => ({
        selection: { type: "user", id },
        name: nameOrFallback("user", title),
        selected: sameTemplate(selection, "user", id),
      })),
    });
  }
  return sections;
}
