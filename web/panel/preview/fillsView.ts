// Whether a drawn preview already covers what its reader sees: until it does, every part that is
// ready is drawn at once; after that, parts are gathered into fewer commits.

/** The bottom edge of what shows `element`: its nearest scrolling ancestor's, or the window's. */
function visibleBottom(element: Element): number {
  let bottom = window.innerHeight;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const overflow = getComputedStyle(parent).overflowY;
    if (overflow === "auto" || overflow === "scroll") return Math.min(bottom, parent.getBoundingClientRect().bottom);
  }
  return bottom;
}

/** Whether `element` reaches the bottom of what shows it; true where it is not laid out at all (hidden). */
export function fillsView(element: Element | null): boolean {
  if (!element || element.getClientRects().length === 0) return true;
  return element.getBoundingClientRect().bottom >= visibleBottom(element);
}
