// The rest of an element drawn in slices (see Written in markdownHtml.ts): React draws the element
// with its first slice, and the preview appends the others one task at a time, so that no task
// parses and lays out a whole long table, paragraph or code block.

// How many slices each drawn element holds so far: an element drawn again starts afresh.
const appended = new WeakMap<Element, number>();

export class SliceJob {
  private target: Element | null = null;

  constructor(
    private rest: readonly string[],
    private depth: number,
  ) {}

  /** The ref of the drawn element. */
  readonly attach = (element: Element | null) => {
    this.target = element;
  };

  /** Whether the drawn element holds every slice. */
  done(): boolean {
    const target = this.target;
    return target !== null && target.isConnected && (appended.get(target) ?? 0) >= this.rest.length;
  }

  /** Appends the next slice to the drawn element; false when there is none to append now. */
  appendNext(): boolean {
    const target = this.target;
    if (!target?.isConnected) return false;
    const count = appended.get(target) ?? 0;
    if (count >= this.rest.length) return false;
    let container = target;
    for (let i = 0; i < this.depth; i += 1) container = container.lastElementChild ?? container;
    container.insertAdjacentHTML("beforeend", this.rest[count]);
    appended.set(target, count + 1);
    return true;
  }
}
