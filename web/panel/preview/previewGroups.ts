// A long text is drawn in groups of runs (see MarkdownPreview): a layout aid for the engine, not
// part of what the text renders to.

export const groupClass = "md-preview__group";

/** The preview's HTML as one whole render of its text gives it: its groups taken away. */
export function ungroupedHtml(preview: Element): string {
  if (!preview.querySelector(`:scope > .${groupClass}`)) return preview.innerHTML;
  const copy = preview.cloneNode(true) as Element;
  unwrapGroups(copy);
  return copy.innerHTML;
}

/** Takes a copy of the preview's groups away, their runs left in their place. */
export function unwrapGroups(copy: Element): void {
  for (const group of [...copy.querySelectorAll(`:scope > .${groupClass}`)]) group.replaceWith(...group.childNodes);
}
