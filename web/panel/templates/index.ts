// Word templates: their lists, the picker, the editor overlay and the selection a conversion sends.
export { templateSelectionName } from "./templateNames";
export { notifyTemplatesUpdated, templatesUpdatedEvent } from "./templatesUpdated";
export { defaultSelection, templateIdOf } from "./templateTypes";
export type { OfficialTemplate, TemplateSelection, UserTemplate } from "./templateTypes";
export { TemplateCard } from "./TemplateCard";
export { TemplateEditorOverlay } from "./TemplateEditorOverlay";
export { TemplatePicker } from "./TemplatePicker";
export { useTemplates } from "./useTemplates";
