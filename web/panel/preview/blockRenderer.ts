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

/** Where one footnote call stands in the whole document: its note's number and the calls of it before. */
type Placement = { number: number; count: number };
// The placements of the renderer converting now (conversion is synchronous).
let activePlacements: Map<FootnoteReference, Placement> | undefined;

const footnoteId = (node: { identifier: string }) => String(node.identifier).toUpperCase();

// The standard handler, given the numbering state the whole document would have at this call: it
// reads only the note's place in the order (indexOf), whether it was called before, and the count.
const placedFootnoteReference: typeof defaultHandlers.footnoteReference = (state, node) => {
  const placed = activePlacements?.get(node);
  if (placed) {
    const order = { length: placed.number - 1, indexOf: () => placed.number - 1, push: () => (order.length = placed.number) };
    state.footnoteOrder = order as unknown as string[];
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
/** About how much text a run holds (see splitBlocks). */
export const runChars = 1000;

type Parsed = {
  tree: MdastRoot;
  definitions: Definition[];
  footnoteDefinitions: FootnoteDefinition[];
  references: FootnoteReference[];
  /** The identifiers of the link and image references, which definitions elsewhere may resolve. */
  linkIds: Set<string>;
  /** A footnote call inside a footnote's text: numbered while the list is built, not in text order. */
  nestedReference: boolean;
};

function parse(text: string): Parsed {
  const tree = parser.parse(text);
  const parsed: Parsed = { tree, definitions: [], footnoteDefinitions: [], references: [], linkIds: new Set(), nestedReference: false };
  visit(tree, (node: MdastNodes, _index, parent) => {
    if (node.type === "definition") parsed.definitions.push(node);
    else if (node.type === "footnoteDefinition") parsed.footnoteDefinitions.push(node);
    else if (node.type === "footnoteReference") parsed.references.push(node);
    else if (node.type === "linkReference" || node.type === "imageReference") parsed.linkIds.add(footnoteId(node));
    if (node.type === "footnoteDefinition" && parent) {
      visit(node, "footnoteReference", () => {
        parsed.nestedReference = true;
      });
    }
  });
  return parsed;
}

/** The definitions and footnotes of the whole document, by kind ("d" or "f") and identifier; the first of each wins. */
type Shared = {
  definitions: Map<string, Definition>;
  footnoteDefinitions: Map<string, FootnoteDefinition>;
};

// A line opening with "[label]:" (or a label that goes on to the next line), after any quote or
// list markers: where a link definition or a footnote can begin. Only runs with one are parsed
// before the others are drawn.
const mayDefine = /^(?:[ \t>]|(?:[-*+]|\d{1,9}[.)])[ \t])*\[(?:[^\]\\\n]|\\.)*(?:\]:|\\?$)/m;
// Bracketed text, where a run may call a label: more than the parser takes, never less.
const bracketed = /\[((?:[^[\]\\]|\\[\s\S])*)\]/g;
const normalizeLabel = (label: string) => label.replace(/[\t\n\r ]+/g, " ").trim().toLowerCase().toUpperCase();

export type Plan = { blocks: string[] };

// A run this long that no other depends on is left to the workers even when it comes first: the
// page would spend longer on it than a frame may take.
const workerRunChars = 16000;

export class BlockRenderer {
  private parsed = new Map<string, Parsed>();
  private elements = new Map<string, ReactElement | null>();
  private used = new Set<string>();
  private shared: Shared = { definitions: new Map(), footnoteDefinitions: new Map() };
  private blocks: string[] = [];
  /** Per run of the plan: the stand-in definitions it is parsed with, or undefined for a run that depends on no other. */
  private contexts: Array<string[] | undefined> = [];
  /** Runs parsed with their context, as far as placed (in order). */
  private runs: Parsed[] = [];
  private order = new Map<string, number>();
  private counts = new Map<string, number>();
  private calls: FootnoteReference[] = [];
  private placements = new Map<FootnoteReference, Placement>();
  /** The runs that may hold definitions, and how far prepare() has gone. */
  private preparing: { defining: boolean[]; next: number; stage: "definitions" | "nested" } | undefined;
  /** Whether the text renders in one piece (see prepare). */
  private whole = false;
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

  /**
   * Splits the document and parses the runs that may hold definitions or footnotes; the runs that
   * may call them are parsed, with stand-ins for the labels they may call, as they are drawn.
   */
  plan(markdown: string): Plan {
    this.prune();
    this.blocks = splitBlocks(markdown, runChars);
    if (this.converted.size > 0) {
      const texts = new Set(this.blocks);
      for (const text of this.converted.keys()) if (!texts.has(text)) this.converted.delete(text);
    }
    this.shared = { definitions: new Map(), footnoteDefinitions: new Map() };
    this.contexts = [];
    this.runs = [];
    this.order = new Map();
    this.counts = new Map();
    this.calls = [];
    this.placements = new Map();
    this.whole = false;
    const defining = this.blocks.map((text) => mayDefine.test(text));
    this.preparing = defining.includes(true) ? { defining, next: 0, stage: "definitions" } : undefined;
    return { blocks: this.blocks };
  }

  /**
   * Parses, until `deadline`, what the runs of the plan need to know of each other: the definitions
   * and footnotes (from the runs that may hold them), then whether a footnote calls another. Says
   * whether the runs can be drawn, must wait for more of this, or the text renders in one piece.
   */
  prepare(deadline: number): "ready" | "later" | "whole" {
    const work = this.preparing;
    if (work && work.stage === "definitions") {
      for (; work.next < this.blocks.length; work.next += 1) {
        if (!work.defining[work.next]) continue;
        if (performance.now() > deadline) return "later";
        const run = this.parseOnce(this.blocks[work.next]);
        if (run.nestedReference) this.whole = true;
        for (const d of run.definitions) if (!this.shared.definitions.has(footnoteId(d))) this.shared.definitions.set(footnoteId(d), d);
        for (const d of run.footnoteDefinitions)
          if (!this.shared.footnoteDefinitions.has(footnoteId(d))) this.shared.footnoteDefinitions.set(footnoteId(d), d);
      }
      this.contexts = this.blocks.map((text, i) => {
        const labels = this.standIns(text);
        return labels.length > 0 || work.defining[i] ? labels : undefined;
      });
      work.stage = "nested";
      work.next = 0;
    }
    if (work && !this.whole) {
      // A footnote that calls another is numbered as the list is built: such a text renders whole.
      for (; work.next < this.blocks.length && !this.whole; work.next += 1) {
        const labels = this.contexts[work.next];
        if (!labels?.length || !this.parseOnce(this.blocks[work.next]).footnoteDefinitions.length) continue;
        if (performance.now() > deadline) return "later";
        if (this.parseWithLabels(this.blocks[work.next], labels).nestedReference) this.whole = true;
      }
    }
    this.preparing = undefined;
    return this.whole ? "whole" : "ready";
  }

  /** Stand-in definitions for the labels defined in the document that `text` may call, in a fixed order. */
  private standIns(text: string): string[] {
    if (!text.includes("[")) return [];
    const labels = new Set<string>();
    for (const [, inside] of text.matchAll(bracketed)) {
      const id = normalizeLabel(inside);
      const link = this.shared.definitions.get(id);
      if (link) labels.add(`[${link.identifier}]: #`);
      if (id.startsWith("^") && this.shared.footnoteDefinitions.has(id.slice(1))) labels.add(`[^${this.shared.footnoteDefinitions.get(id.slice(1))!.identifier}]: #`);
    }
    return [...labels].sort();
  }

  /**
   * Hands the runs from `from` on that depend on no other and are neither drawn nor parsed to the
   * workers. They go in order, and the page waits for them (`waiting`) rather than parse them too:
   * the engine runs a parser slowly until it has run it for a while, in each thread alone, so a page
   * that parses beside two workers warms a third copy up and spends the time it needs for drawing.
   */
  convertAhead(from: number) {
    const converter = this.converter;
    if (!converter || this.preparing) return;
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
      if (this.contexts[i] !== undefined) continue;
      if (this.converting.has(text) || this.converted.has(text) || this.parsed.has(text)) continue;
      if (this.elements.has(independentKey(text))) continue;
      this.converting.add(text);
      batch.push(text);
      chars += text.length;
      if (chars >= batchChars) send();
    }
    if (batch.length > 0) send();
  }

  /** Whether run `index` waits for the workers: out with them, or too long for the page and not drawn yet. */
  waiting(index: number): boolean {
    const text = this.blocks[index];
    if (this.converting.has(text)) return true;
    return (
      this.converter !== null &&
      text.length >= workerRunChars &&
      this.contexts[index] === undefined &&
      !this.converted.has(text) &&
      !this.elements.has(independentKey(text))
    );
  }

  /** The rendering of run `index` of the last plan, or null when it shows nothing. Runs are asked for in order. */
  element(index: number): ReactElement | null {
    const text = this.blocks[index];
    const context = this.contexts[index];
    const run = context === undefined ? undefined : this.placed(index);
    const key = run ? this.placedKey(text, context!, run) : independentKey(text);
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
      html = this.toHtml({ type: "root", children: [...this.definitionsFor(own), ...own.tree.children] });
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

  /** Run `index` parsed with its context, its footnote calls numbered after those of the runs before it. */
  private placed(index: number): Parsed {
    while (this.runs.length <= index) {
      const i = this.runs.length;
      const labels = this.contexts[i];
      const run = labels === undefined ? emptyRun : labels.length > 0 ? this.parseWithLabels(this.blocks[i], labels) : this.parseOnce(this.blocks[i]);
      for (const ref of run.references) {
        const id = footnoteId(ref);
        const count = this.counts.get(id) ?? 0;
        if (count === 0) this.order.set(id, this.order.size + 1);
        this.placements.set(ref, { number: this.order.get(id)!, count });
        this.counts.set(id, count + 1);
        this.calls.push(ref);
      }
      this.runs.push(run);
    }
    return this.runs[index];
  }

  /** The document's definitions that `run` calls: the first of each label wins, wherever it stands. */
  private definitionsFor(run: Parsed): Definition[] {
    const definitions: Definition[] = [];
    for (const id of run.linkIds) {
      const d = this.shared.definitions.get(id);
      if (d) definitions.push(d);
    }
    return definitions;
  }

  private placedKey(text: string, context: string[], run: Parsed): string {
    const definitions = this.definitionsFor(run).map((d) => `${d.identifier}\u0001${d.url}\u0001${d.title ?? ""}`);
    const signature = run.references.map((ref) => {
      const placed = this.placements.get(ref);
      return placed ? `${placed.number}.${placed.count}` : "";
    });
    return `${text}\u0000${context.join("\n")}\u0000${definitions.join("\u0002")}\u0000${signature.join(",")}`;
  }

  /** The footnote list of the document, drawn after its last run (all runs drawn). */
  footnotes(): ReactElement | null {
    if (this.calls.length === 0 || this.shared.footnoteDefinitions.size === 0) return null;
    const key = `\u0000footer\u0000${this.calls.map((c) => footnoteId(c)).join("\u0001")}\u0000${this.blocks.filter((_, i) => this.contexts[i]?.length === 0).join("\u0001")}`;
    this.used.add(key);
    const cached = this.elements.get(key);
    if (cached !== undefined) return cached;
    const footer = this.renderFooter(this.calls);
    this.elements.set(key, footer);
    return footer;
  }

  private renderFooter(calls: FootnoteReference[]): ReactElement | null {
    const children: RootContent[] = [
      ...this.shared.definitions.values(),
      { type: "paragraph", children: calls },
      ...this.shared.footnoteDefinitions.values(),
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

  /**
   * `text` parsed with stand-in definitions for `labels` before it (after it where it starts
   * indented): the parser only makes a reference of a label it knows. The stand-ins are dropped again.
   */
  private parseWithLabels(text: string, labels: string[]): Parsed {
    const key = `${text}\u0000${labels.join("\n")}`;
    this.used.add(key);
    const cached = this.parsed.get(key);
    if (cached) return cached;
    const before = text[0] !== " " && text[0] !== "\t";
    const standIns = labels.join("\n\n");
    const parsed = parse(before ? `${standIns}\n\n${text}` : `${text}\n\n${standIns}\n`);
    const children = parsed.tree.children;
    const added = before ? children.slice(0, labels.length) : children.slice(children.length - labels.length);
    // A run that leaves a block open (a fence without its end) would take the stand-ins in.
    if (children.length < labels.length || added.some((n) => n.type !== "definition" && n.type !== "footnoteDefinition")) return this.parseOnce(text);
    const result: Parsed = {
      tree: { ...parsed.tree, children: before ? children.slice(labels.length) : children.slice(0, children.length - labels.length) },
      definitions: parsed.definitions.filter((d) => !added.includes(d)),
      footnoteDefinitions: parsed.footnoteDefinitions.filter((d) => !added.includes(d)),
      references: parsed.references,
      linkIds: parsed.linkIds,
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

  /** Whether this renderer hands its runs to `converter`. */
  converts(converter: RunConverter | null): boolean {
    return this.converter === converter;
  }

  /** Drops what the last plan does not use, once it is drawn: the caches hold one document. */
  settle() {
    this.prune();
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

const emptyRun: Parsed = { tree: { type: "root", children: [] }, definitions: [], footnoteDefinitions: [], references: [], linkIds: new Set(), nestedReference: false };

// The cache key of a run when no run depends on another.
const independentKey = (text: string) => `${text}\u0000\u0000`;
