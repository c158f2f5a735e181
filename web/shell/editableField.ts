export type EditableField = HTMLInputElement | HTMLTextAreaElement;

const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "email", "tel", "password", "number", ""]);

/** Whether a context-menu target gets the edit menu: an enabled, writable text field itself. */
export function isEditableField(target: EventTarget | null): target is EditableField {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement) return !target.disabled && !target.readOnly;
  if (target instanceof HTMLInputElement) {
    return TEXT_INPUT_TYPES.has(target.type) && !target.disabled && !target.readOnly;
  }
  return false;
}

/**
 * Writes `text` over the field's selection as typing would: through the insert-text command, or,
 * when that fails, by setting the value and announcing it with a bubbling "input" event.
 */
export function insertText(field: EditableField, text: string): void {
  let inserted = false;
  try {
    inserted = document.execCommand("insertText", false, text);
  } catch {
    inserted = false;
  }
  if (inserted) return;

  const value = field.value;
  const start = field.selectionStart ?? value.length;
  const end = field.selectionEnd ?? value.length;
  setNativeValue(field, value.slice(0, start) + text + value.slice(end));
  // Fields without a selection (number inputs) have no caret to place.
  if (field.selectionStart !== null) {
    const caret = start + text.length;
    field.setSelectionRange(caret, caret);
  }
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

// Sets the value through the element's own setter so that React's value tracking sees the change
// and the "input" event reaches the field's change handler.
function setNativeValue(field: EditableField, value: string): void {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototype, "value")?.set;
  if (setter) setter.call(field, value);
  else field.value = value;
}
