// The rest of an element drawn in slices (see Written in markdownHtml.ts): React draws the element
// with its first slice, and the preview appends the others one task at a time, so that no task
// parses and lays out a whole long table, paragraph or code block. The rows of a table's later
// parts (elementParts.ts) are appended the same way, to the table its first part drew.

/** Where a job appends: the element drawn for it (see `attach`), or one drawn for another run. */
export type SliceTarget = { element: Element | null };

export class SliceJob {
  // How many slices each drawn element holds so far: an element drawn again starts afresh.
  private appended = new WeakMap<Element, number>();

  constructor(
    private rest: readonly string[],
    private depth: number,
    private target: SliceTarget = { element: null },
  ) {}

  /** The ref of the drawn element. */
  readonly attach = (element: Element | null) => {
    this.target.element = element;
  };

  /** Whether the drawn element holds every slice. */
  done(): boolean {
    const target = this.target.element;
    return target !== null && target.isConnected && (this.appended.get(target) ?? 0) >= this.rest.length;
  }

  /** Appends the next slice to the drawn element; its length, or 0 when there is none to append now. */
  appendNext(): number {
    const target = this.target.element;
    if (!target?.isConnected) return 0;
    const count = this.appended.get(target) ?? 0;
    if (count >= this.rest.length) return 0;
    let container = target;
    for (let i = 0; i < this.depth; i += 1) container = container.lastElementChild ?? container;
    container.insertAdjacentHTML("beforeend", this.rest[count]);
    this.appended.set(target, count + 1);
    return Math.max(1, this.rest[count].length);
  }
}
