// Renders Markdown run by run (see splitBlocks) with the result of one whole-document render. What
// crosses runs is settled here: link definitions, which any run may use, and footnotes, numbered in
// the order of their first call in the document and listed once at its end. Every run's parse and
// rendering is kept by its text, so after an edit only the run it touches is rendered again. Runs
// that depend on nothing else can be parsed ahead by workers (markdownWorkers.ts).
import type { Element, Root as HastRoot, RootContent as HastContent } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { Definition, FootnoteDefinition, FootnoteReference, Nodes as MdastNodes, Root as MdastRoot, RootContent } from "mdast";
import { cloneElement, type ReactElement, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Components } from "react-markdown";
import remarkRehype, { defaultHandlers } from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { VFile } from "vfile";
import { formulaHtml } from "./formulas";
import { childrenHtml, isPlainElement, isTablePart, isWhitespace, writtenHtml } from "./markdownHtml";
import { markdownParser, remarkPlugins, remarkRehypeOptions } from "./markdownPipeline";
import type { RunConverter } from "./markdownWorkers";
import rehypeKatexMemo, { typesetFormula } from "./rehypeKatexMemo";
import { makeTreeSafe } from "./safeTree";
import { splitBlocks } from "./splitBlocks";

export { remarkPlugins };
export const rehypePlugins = [rehypeKatexMemo];

/** Where one footnote call stands in the whole document. */
type Placement = { before: string[]; count: number };
// The placements of the renderer converting now (conversion is synchronous).
let activePlacements: Map<FootnoteReference, Placement> | undefined;

const footnoteId = (node: { identifier: string }) => String(node.identifier).toUpperCase();

// The standard handler, given the numbering state the whole document would have at this call.
const placedFootnoteReference: typeof defaultHandlers.footnoteReference = (state, node) => {
  const placed = activePlacements?.get(node);
  if (placed) {
    state.footnoteOrder = placed.before.slice();
    if (placed.count > 0) state.footnoteCounts.set(footnoteId(node), placed.count);
    else state.footnoteCounts.delete(footnoteId(node));
  }
  return defaultHandlers.footnoteReference(state, node);
};

const parser = markdownParser;
const toHtmlTree = unified()
  .use(remarkRehype, { ...remarkRehypeOptions, handlers: { footnoteReference: placedFootnoteReference } })
  .use(rehypePlugins)
  .freeze();
// The rest of the way for a tree a worker made.
const typesetMath = unified().use(rehypePlugins).freeze();
// Text handed to a worker at a time: small enough that the first trees come back soon.
const batchChars = 4000;

type Parsed = {
  tree: MdastRoot;
  definitions: Definition[];
  footnoteDefinitions: FootnoteDefinition[];
  references: FootnoteReference[];
  /** A footnote call inside a footnote's text: numbered while the list is built, not in text order. */
  nestedReference: boolean;
};

function parse(text: string): Parsed {
  const tree = parser.parse(text);
  const parsed: Parsed = { tree, definitions: [], footnoteDefinitions: [], references: [], nestedReference: false };
  visit(tree, (node: MdastNodes, _index, parent) => {
    if (node.type === "definition") parsed.definitions.push(node);
    else if (node.type === "footnoteDefinition") parsed.footnoteDefinitions.push(node);
    else if (node.type === "footnoteReference") parsed.references.push(node);
    if (node.type === "footnoteDefinition" && parent) {
      visit(node, "footnoteReference", () => {
        parsed.nestedReference = true;
      });
    }
  });
  return parsed;
}

/** What a whole-document render needs to know before it renders any run. */
type Shared = {
  definitions: Definition[];
  footnoteDefinitions: FootnoteDefinition[];
  labels: string[];
};

// A line opening with "[label]:" (or a label that goes on to the next line), after any quote or
// list markers: where a link definition or a footnote can begin.
const mayDefine = /^[ \t>]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)*\[(?:[^\]\n]*\]:|[^\]\n]*$)/m;

const noShared: Shared = { definitions: [], footnoteDefinitions: [], labels: [] };

export type Plan = {
  blocks: string[];
  /** False when runs cannot be rendered apart faithfully; then the document renders in one piece. */
  splittable: boolean;
};

export class BlockRenderer {
  private parsed = new Map<string, Parsed>();
  private elements = new Map<string, ReactElement | null>();
  private used = new Set<string>();
  private shared: Shared = noShared;
  private runs: Parsed[] = [];
  private blocks: string[] = [];
  private footer: ReactElement | null = null;
  private placements = new Map<FootnoteReference, Placement>();
  /** Trees the workers made, by run text, until the run is drawn. */
  private converted = new Map<string, HastRoot>();
  /** Texts out with the workers. */
  private converting = new Set<string>();

  /**
   * `components` draw the trees; `asHtml` says that they are markdownComponents, so that parts of a
   * tree may be written as HTML text in their place (see markdownHtml.ts).
   */
  constructor(
    private components: Components,
    private converter: RunConverter | null = null,
    private asHtml = false,
  ) {}

  /** Splits the document and, where it holds definitions or footnotes, parses every run at once. */
  plan(markdown: string): Plan {
    this.prune();
    this.blocks = splitBlocks(markdown);
    if (this.converted.size > 0) {
      const texts = new Set(this.blocks);
      for (const text of this.converted.keys()) if (!texts.has(text)) this.converted.delete(text);
    }
    this.runs = [];
    this.shared = noShared;
    this.footer = null;
    this.placements = new Map();
    // Without a line that may start a definition or a footnote, no run depends on another.
    if (!mayDefine.test(markdown)) return { blocks: this.blocks, splittable: true };

    const own = this.blocks.map((text) => this.parseOnce(text));
    const seen = new Set<string>();
    const shared: Shared = { definitions: [], footnoteDefinitions: [], labels: [] };
    for (const run of own) {
      for (const d of run.definitions) if (!seen.has("d" + footnoteId(d))) {
        seen.add("d" + footnoteId(d));
        shared.definitions.push(d);
        shared.labels.push(`[${d.label ?? d.identifier}]: #`);
      }
      for (const d of run.footnoteDefinitions) if (!seen.has("f" + footnoteId(d))) {
        seen.add("f" + footnoteId(d));
        shared.footnoteDefinitions.push(d);
        shared.labels.push(`[^${d.label ?? d.identifier}]: #`);
      }
    }
    this.shared = shared;

    // Runs that may call a label defined elsewhere are parsed again with stand-in definitions after
    // them: the parser only makes a reference of a label it knows. The stand-ins are dropped again.
    this.runs = [];
    for (let i = 0; i < own.length; i += 1) {
      const run = shared.labels.length > 0 && this.blocks[i].includes("[") ? this.parseWithLabels(this.blocks[i]) : own[i];
      if (!run || run.nestedReference) return { blocks: this.blocks, splittable: false };
      this.runs.push(run);
    }

    const order: string[] = [];
    const counts = new Map<string, number>();
    const placements = this.placements;
    const calls: FootnoteReference[] = [];
    for (const run of this.runs) {
      for (const ref of run.references) {
        const id = footnoteId(ref);
        const count = counts.get(id) ?? 0;
        placements.set(ref, { before: count === 0 ? order.slice() : order.slice(0, order.indexOf(id) + 1), count });
        if (count === 0) order.push(id);
        counts.set(id, count + 1);
        calls.push(ref);
      }
    }
    if (calls.length > 0 && shared.footnoteDefinitions.length > 0) this.footer = this.renderFooter(calls);
    return { blocks: this.blocks, splittable: true };
  }

  /**
   * Hands the runs from `from` on that are neither drawn nor parsed to the workers, when the runs of
   * the plan depend on nothing else. They go in order, and the page waits for them (`pending`)
   * rather than parse them too: the engine runs a parser slowly until it has run it for a while, in
   * each thread alone, so a page that parses beside two workers warms a third copy up and spends
   * the time it needs for drawing.
   */
  convertAhead(from: number) {
    const converter = this.converter;
    if (!converter || this.runs.length > 0) return;
    let batch: string[] = [];
    let chars = 0;
    const send = () => {
      const texts = batch;
      batch = [];
      chars = 0;
      converter.convert(texts).then(
        (trees) => {
          texts.forEach((text, i) => {
            this.converting.delete(text);
            if (!this.elements.has(independentKey(text))) this.converted.set(text, trees[i]);
          });
        },
        () => {
          this.converter = null;
          for (const text of texts) this.converting.delete(text);
        },
      );
    };
    for (let i = from; i < this.blocks.length; i += 1) {
      const text = this.blocks[i];
      if (this.converting.has(text) || this.converted.has(text) || this.parsed.has(text)) continue;
      if (this.elements.has(independentKey(text))) continue;
      this.converting.add(text);
      batch.push(text);
      chars += text.length;
      if (chars >= batchChars) send();
    }
    if (batch.length > 0) send();
  }

  /** Whether run `index` is out with the workers; a failed worker leaves its runs to the page. */
  pending(index: number): boolean {
    return this.converting.has(this.blocks[index]);
  }

  /** The rendering of run `index` of the last plan, or null when it shows nothing. */
  element(index: number): ReactElement | null {
    const text = this.blocks[index];
    // Parsed by the plan when the runs depend on each other.
    const run: Parsed | undefined = this.runs[index];
    const key = run ? this.placedKey(text, run) : independentKey(text);
    this.used.add(key);
    const cached = this.elements.get(key);
    if (cached !== undefined) return cached;
    const fromWorker = run ? undefined : this.converted.get(text);
    let html: HastRoot;
    if (fromWorker) {
      this.converted.delete(text);
      html = typesetMath.runSync(fromWorker, new VFile()) as HastRoot;
    } else {
      const own = run ?? this.parseOnce(text);
      html = this.toHtml({ type: "root", children: [...this.shared.definitions, ...own.tree.children] });
    }
    // The footnote list is drawn once, after the last run.
    const last = html.children[html.children.length - 1];
    if (last?.type === "element" && last.tagName === "section" && last.properties.dataFootnotes) {
      html.children.splice(Math.max(0, html.children.length - 2), 2);
    }
    const element = html.children.length > 0 ? this.toReact(html) : null;
    this.elements.set(key, element);
    return element;
  }

  private placedKey(text: string, run: Parsed): string {
    const signature = run.references.map((ref) => {
      const placed = this.placements.get(ref);
      return placed ? `${placed.before.length}.${placed.count}` : "";
    });
    return `${text}\u0000${this.shared.labels.join("\n")}\u0000${signature.join(",")}`;
  }

  /** The footnote list of the document, drawn after its last run. */
  footnotes(): ReactElement | null {
    return this.footer;
  }

  private renderFooter(calls: FootnoteReference[]): ReactElement | null {
    const children: RootContent[] = [
      ...this.shared.definitions,
      { type: "paragraph", children: calls },
      ...this.shared.footnoteDefinitions,
    ];
    // Numbered as a whole render numbers: the calls stand in document order.
    const html = this.toHtml({ type: "root", children }, false);
    const section = html.children[html.children.length - 1];
    if (section?.type !== "element" || section.tagName !== "section") return null;
    return this.toReact({ type: "root", children: [section] });
  }

  private parseOnce(text: string): Parsed {
    this.used.add(text);
    let parsed = this.parsed.get(text);
    if (!parsed) {
      parsed = parse(text);
      this.parsed.set(text, parsed);
    }
    return parsed;
  }

  private parseWithLabels(text: string): Parsed | undefined {
    const labels = this.shared.labels;
    const key = `${text}\u0000${labels.join("\n")}`;
    this.used.add(key);
    const cached = this.parsed.get(key);
    if (cached) return cached;
    const parsed = parse(`${text}\n\n${labels.join("\n\n")}\n`);
    const children = parsed.tree.children;
    const added = children.slice(children.length - labels.length);
    // A run that leaves a block open (a fence without its end) would take the stand-ins in.
    if (children.length < labels.length || added.some((n) => n.type !== "definition" && n.type !== "footnoteDefinition")) return undefined;
    const result: Parsed = {
      tree: { ...parsed.tree, children: children.slice(0, children.length - labels.length) },
      definitions: parsed.definitions.filter((d) => !added.includes(d)),
      footnoteDefinitions: parsed.footnoteDefinitions.filter((d) => !added.includes(d)),
      references: parsed.references,
      nestedReference: parsed.nestedReference,
    };
    this.parsed.set(key, result);
    return result;
  }

  private toHtml(tree: MdastRoot, placed = true): HastRoot {
    activePlacements = placed ? this.placements : undefined;
    try {
      return toHtmlTree.runSync(tree, new VFile()) as HastRoot;
    } finally {
      activePlacements = undefined;
    }
  }

  private toReact(tree: HastRoot): ReactElement {
    makeTreeSafe(tree);
    if (!this.asHtml) return this.jsx(tree);
    return jsx(Fragment, { children: tree.children.map((child, i) => this.drawn(child, i, false)) });
  }

  /**
   * `node` as the JSX runtime would draw it, with each plain element whose whole content can be
   * written as HTML text (here, or by a worker) drawn as that element holding the text.
   */
  private drawn(node: HastContent, key: number, inTable: boolean): ReactNode {
    if (node.type === "text") return inTable && isWhitespace(node.value) ? null : node.value;
    if (node.type !== "element" || !isPlainElement(node)) return jsx(Fragment, { children: this.jsx({ type: "root", children: [node] }) }, key);
    const html = writtenHtml(node) ?? childrenHtml(node.children, node.tagName, pageFormulaHtml);
    const shell = this.jsx({ ...node, children: [] });
    if (html !== undefined) return cloneElement(shell, { key, dangerouslySetInnerHTML: { __html: html } });
    const table = isTablePart(node.tagName);
    return cloneElement(shell, { key }, ...node.children.map((child, i) => this.drawn(child, i, table)));
  }

  private jsx(tree: HastRoot | Element): ReactElement {
    return toJsxRuntime(tree, {
      Fragment,
      // react-markdown types its components more loosely than the JSX runtime; the values are the same.
      components: this.components as Parameters<typeof toJsxRuntime>[1]["components"],
      ignoreInvalidStyle: true,
      jsx,
      jsxs,
      passKeys: true,
      passNode: true,
    }) as ReactElement;
  }

  // Drops what the last plans no longer use, so the caches follow the document, not its history.
  private prune() {
    if (this.used.size === 0) return;
    for (const key of this.parsed.keys()) if (!this.used.has(key)) this.parsed.delete(key);
    for (const key of this.elements.keys()) if (!this.used.has(key)) this.elements.delete(key);
    this.used = new Set();
  }
}

// A formula placeholder as Formula draws it.
function pageFormulaHtml(key: string): string {
  const result = typesetFormula(key);
  return "nodes" in result ? "" : formulaHtml(result);
}

// The cache key of a run when no run depends on another.
const independentKey = (text: string) => `${text}\u0000\u0000`;
