// Moving the keyboard focus past a part of the page, in the order Tab follows.

const tabbable = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Focuses the first element Tab can reach after `part` and outside it; without one, lets go of the focus. */
export function focusPast(part: Element): void {
  const next = [...part.ownerDocument.querySelectorAll<HTMLElement>(tabbable)].find(
    (element) =>
      part.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING &&
      !part.contains(element) &&
      element.tabIndex >= 0 &&
      element.getClientRects().length > 0,
  );
  if (next) next.focus();
  else (part.ownerDocument.activeElement as HTMLElement | null)?.blur();
}
