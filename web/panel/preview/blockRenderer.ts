// Renders Markdown run by run (see splitBlocks) with the result of one whole-document render. What
// crosses runs is settled here: link definitions, which any run may use, and footnotes, numbered in
// the order of their first call in the document and listed once at its end. A run that may call a
// label defined elsewhere is converted with those definitions before it (stand-ins for footnotes),
// and its calls are numbered once the runs before it are known. Every run's conversion and rendering
// is kept by its text, so after an edit only the run it touches is rendered again. The runs go to
// the workers (markdownWorkers.ts) where they can, the runs that define what a run calls first:
// the workers hand back the definitions they find with the trees. Without workers the page parses
// the runs itself. A long element is drawn in slices (SliceJob), one task each.
import type { Element, Root as HastRoot, RootContent as HastContent } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { Definition, FootnoteDefinition, FootnoteReference, Root as MdastRoot, RootContent } from "mdast";
import { cloneElement, type ReactElement, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Components } from "react-markdown";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { VFile } from "vfile";
import { CodeBlock } from "./CodeBlock";
import { codeLanguage } from "./codeLanguage";
import { formulaHtml } from "./formulas";
import { fenceOpening } from "./longFence";
import { childrenHtml, isPlainElement, isTablePart, isWhitespace, sliceChars, writtenContent, writtenHtml } from "./markdownHtml";
import {
  callsInNotes,
  definitionsIn,
  definitionsOf,
  footnoteCall,
  markdownToHtmlTree,
  parseMarkdown,
  remarkPlugins,
  runsToHtmlTrees,
  type Definitions,
} from "./markdownPipeline";
import type { RunConverter } from "./markdownWorkers";
import rehypeKatexMemo, { typesetFormula } from "./rehypeKatexMemo";
import { makeTreeSafe } from "./safeTree";
import { SliceJob, type SliceTarget } from "./sliceJob";
import { splitBlocks } from "./splitBlocks";
import { splitLine, splitList, splitTable } from "./elementParts";

export { remarkPlugins };
export const rehypePlugins = [rehypeKatexMemo];

/** Where one footnote call stands in the whole document: its note's number and the calls of it before. */
type Placement = { number: number; count: number };

const footnoteId = (node: { identifier: string }) => String(node.identifier).toUpperCase();

const toHtmlTree = markdownToHtmlTree().use(rehypePlugins).freeze();
// The rest of the way for a tree made without formulas (by a worker, or runsToHtmlTrees here).
const typesetMath = unified().use(rehypePlugins).freeze();
// Text handed to a worker at a time: small enough that the first trees come back soon.
const batchChars = 4000;
/** About how much text a run holds (see splitBlocks). */
export const runChars = 1000;
// About how much of a paragraph on one long line its first part holds, and each part after it: the
// first is drawn soon, the others keep the workers busy between the page's turns (a worker parses
// each in pieces, see parseMarkdown).
const firstLineChars = 4000;
const lineChars = 16384;

/** A run parsed here, with its definitions (see Definitions; a note calling a note is numbered while the list is built). */
type Parsed = { tree: MdastRoot } & Definitions;

function parse(text: string): Parsed {
  const tree = parseMarkdown(text);
  return { tree, ...definitionsOf(tree) };
}

const noDefinitions: Definitions = { definitions: [], footnoteDefinitions: [], nestedReference: false };

/** The definitions and footnotes of the whole document, by identifier; the first of each wins. */
type Shared = {
  definitions: Map<string, { index: number; node: Definition }>;
  footnoteDefinitions: Map<string, { index: number; node: FootnoteDefinition }>;
};

// A line opening with "[label]:" (or a label that goes on to the next line), after any quote or
// list markers: where a link definition or a footnote can begin. Only runs with one are parsed
// before the others are drawn.
const mayDefine = /^(?:[ \t>]|(?:[-*+]|\d{1,9}[.)])[ \t])*\[(?:[^\]\\\n]|\\.)*(?:\]:|\\?$)/m;
// The same line, with the label it may define and how it ends ("]:", or a label going on).
const definitionStart = /^(?:[ \t>]|(?:[-*+]|\d{1,9}[.)])[ \t])*\[((?:[^\]\\\n]|\\.)*)(\]:|\\?$)/gm;
// Bracketed text, where a run may call a label: more than the parser takes, never less.
const bracketed = /\[((?:[^[\]\\]|\\[\s\S])*)\]/g;
const normalizeLabel = (label: string) => label.replace(/[\t\n\r ]+/g, " ").trim().toLowerCase().toUpperCase();
// A definition written back: every ASCII punctuation character escaped reads as itself.
const escapePunctuation = (text: string) => text.replace(/[!-/:-@[-`{-~]/g, "\\$&");
const definitionText = (d: Definition) =>
  `[${d.identifier}]: <${escapePunctuation(d.url)}>${d.title == null ? "" : ` "${escapePunctuation(d.title)}"`}`;

export type Plan = { blocks: string[] };

// A run this long that no other depends on is left to the workers even when it comes first: the
// page would spend longer on it than a frame may take.
const workerRunChars = 16000;
// How long a run out with the workers waits for them before a preview that does not cover its view parses it itself.
const eagerAfterMs = 200;
// Text the page parses at most in place of the workers: its parser, which has run little, takes a
// frame's time for a few hundred characters.
const eagerRunChars = 2000;
// Lines of code a long code block shows while the workers have it: more than a view holds.
const standInLines = 100;

/** A run that may call labels defined elsewhere: the text converted for it, those definitions first. */
type Context = { source: string };

/** A part of a long table, list or paragraph (see elementParts.ts): the run of its first part, and the element it is drawn into. */
type JoinedPart = { head: number; joined: Joined };
/**
 * A long table, list or paragraph: an id for its text, which keys what its parts draw; the element its first part drew
 * and its tag. (A list's class, for task items, cannot differ: an item with a checkbox is not
 * written as HTML, so a later part holding one makes the text render whole.)
 */
type Joined = SliceTarget & { id: string; tag?: string };

export class BlockRenderer {
  private parsed = new Map<string, Parsed>();
  private elements = new Map<string, ReactElement | null>();
  private used = new Set<string>();
  private shared: Shared = { definitions: new Map(), footnoteDefinitions: new Map() };
  private blocks: string[] = [];
  /** Per run of the plan: the long table, list or paragraph it is a part of, if any. */
  private joinedParts: Array<JoinedPart | undefined> = [];
  /** The long tables and lists of the last plans, by text. */
  private joins = new Map<string, Joined>();
  /** The table or list whose first part is being drawn. */
  private joining: Joined | null = null;
  private nextJoined = 0;
  /** The keys of parts that cannot be appended as HTML: the text then renders whole. */
  private unjoinable = new Set<string>();
  /** Per run of the plan: its context, or undefined for a run that depends on no other. */
  private contexts: Array<Context | undefined> = [];
  /** The HTML trees of runs with a context, formulas typeset and footnote list dropped, by source. */
  private trees = new Map<string, HastRoot>();
  /** Per run placed so far (in order): where its footnote calls stand. */
  private places: Placement[][] = [];
  private order = new Map<string, number>();
  private counts = new Map<string, number>();
  private calls: string[] = [];
  /** Per run: whether it may hold definitions; whether its definitions were gathered; whether its context is known. */
  private defining: boolean[] = [];
  private scanned: boolean[] = [];
  private resolved: boolean[] = [];
  /** Per run whose definitions are not known yet: the text it is likely converted with (see guessedSource), or null for none. */
  private guesses: Array<string | null> = [];
  /** The runs that may define each label (footnotes as "^" and the label), and those whose label goes on to another line. */
  private definers = new Map<string, number[]>();
  /** Per label, the line a context likely holds for it, from the first line that seems to define it (see guessedLine). */
  private guessedLines = new Map<string, string | null>();
  private unsure: number[] = [];
  /** The texts of the runs that may hold definitions, which the footnote list depends on. */
  private definingTexts = "";
  /** Whether the text renders in one piece (see renderWhole). */
  private whole = false;
  /** Trees the workers made, by the text sent, until the run is drawn. */
  private converted = new Map<string, HastRoot>();
  /** Texts out with the workers, with the time each was sent. */
  private converting = new Map<string, number>();
  /** The definitions the workers found in the texts they converted, by text. */
  private found = new Map<string, Definitions>();
  /** The elements drawn in slices, by the key of their run's element; those of the last plan; those being made. */
  private jobs = new Map<string, SliceJob[]>();
  private active = new Set<SliceJob>();
  private making: SliceJob[] = [];
  private makingKey = "";
  /** The text of the runs whose elements were made rather than found kept, counted since this renderer began. */
  madeChars = 0;
  /** The same, of those that draw an element: a later part of a long element draws none, its content being appended in slices. */
  drawnChars = 0;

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
   * Splits the document and notes the runs that may hold definitions, by the labels they may
   * define. A run is parsed for its definitions only when a run calling one of those labels is
   * drawn or handed to the workers.
   */
  plan(markdown: string): Plan {
    this.prune();
    this.blocks = [];
    this.joinedParts = [];
    for (const run of splitBlocks(markdown, runChars)) {
      // Only drawn as HTML can a table or list take rows or items from other runs.
      const split = this.asHtml ? (splitTable(run, runChars) ?? splitList(run, runChars) ?? splitLine(run, lineChars, firstLineChars)) : undefined;
      if (!split) {
        this.blocks.push(run);
        this.joinedParts.push(undefined);
        continue;
      }
      if (split.before !== "") {
        this.blocks.push(split.before);
        this.joinedParts.push(undefined);
      }
      const joined = this.joins.get(split.text) ?? { id: String(this.nextJoined++), element: null };
      this.joins.set(split.text, joined);
      this.used.add(split.text);
      const head = this.blocks.length;
      for (const part of split.parts) {
        this.blocks.push(part);
        this.joinedParts.push({ head, joined });
      }
    }
    this.shared = { definitions: new Map(), footnoteDefinitions: new Map() };
    this.contexts = [];
    this.places = [];
    this.order = new Map();
    this.counts = new Map();
    this.calls = [];
    this.whole = false;
    this.active = new Set();
    this.defining = this.blocks.map((text) => mayDefine.test(text));
    this.scanned = [];
    this.resolved = [];
    this.guesses = [];
    this.definers = new Map();
    this.guessedLines = new Map();
    this.unsure = [];
    this.defining.forEach((defining, i) => {
      if (!defining) return;
      const text = this.blocks[i];
      for (const match of text.matchAll(definitionStart)) {
        const [start, label, end] = match;
        if (end !== "]:") {
          this.unsure.push(i);
          continue;
        }
        const id = normalizeLabel(label);
        if (!this.guessedLines.has(id)) {
          const rest = text.slice(match.index + start.length).match(/^.*/)![0];
          this.guessedLines.set(id, guessedLine(id, rest));
        }
        const runs = this.definers.get(id) ?? [];
        if (runs[runs.length - 1] !== i) runs.push(i);
        this.definers.set(id, runs);
      }
    });
    this.definingTexts = this.blocks.filter((_, i) => this.defining[i]).join("\u0001");
    return { blocks: this.blocks };
  }

  /** Whether the text renders in one piece: a footnote calls another, numbered as the list is built. */
  renderWhole(): boolean {
    return this.whole;
  }

  /** The context of run `index`, once the runs that may define what it calls have given their definitions. */
  private contextAt(index: number): Context | undefined {
    if (this.resolved[index]) return this.contexts[index];
    const labels = this.labelsAt(index);
    for (const run of this.definersOf(labels)) this.scan(run);
    this.contexts[index] = this.contextOf(this.blocks[index], this.defining[index], labels);
    this.resolved[index] = true;
    return this.contexts[index];
  }

  /** The labels run `index` may call. */
  private labelsAt(index: number): Set<string> {
    const text = this.blocks[index];
    const labels = new Set<string>();
    if (text.includes("[")) for (const [, inside] of text.matchAll(bracketed)) labels.add(normalizeLabel(inside));
    return labels;
  }

  /** The runs that may define one of `labels`. */
  private definersOf(labels: Set<string>): number[] {
    const runs: number[] = [];
    for (const label of labels) runs.push(...(this.definers.get(label) ?? []));
    if (labels.size > 0) runs.push(...this.unsure);
    return runs;
  }

  /**
   * Whether the definitions run `index` may call are known. With workers, the runs that may define
   * them are parsed there (their trees are kept for drawing them): until they answer, false.
   */
  private definitionsKnown(index: number): boolean {
    if (this.resolved[index] || !this.converter) return true;
    let known = true;
    const batches = new Batches((texts) => this.sendToWorkers(texts, index));
    const labels = this.labelsAt(index);
    for (const run of this.definersOf(labels)) {
      const text = this.blocks[run];
      if (this.scanned[run] || this.parsed.has(text) || this.found.has(text)) continue;
      known = false;
      if (!this.converting.has(text)) batches.add(text);
    }
    // The run itself goes out beside those runs, as it will most likely be converted: with stand-ins
    // for the footnotes they seem to define. Drawn only where the text it is converted with is that.
    if (!known && this.guesses[index] === undefined) this.guesses[index] = this.guessedSource(index, labels) ?? null;
    const guess = known ? null : this.guesses[index];
    if (guess && !this.converting.has(guess) && !this.converted.has(guess)) this.sendToWorkers([guess], index);
    batches.flush();
    return known;
  }

  /** Gathers the definitions of run `index`: where a label is defined twice, the first in the document wins. */
  private scan(index: number) {
    if (this.scanned[index]) return;
    this.scanned[index] = true;
    const text = this.blocks[index];
    const run = this.found.get(text) ?? this.parseOnce(text);
    this.used.add(text);
    if (run.nestedReference) this.whole = true;
    const keep = <T extends { identifier: string }>(map: Map<string, { index: number; node: T }>, node: T) => {
      const known = map.get(footnoteId(node));
      if (!known || known.index > index) map.set(footnoteId(node), { index, node });
    };
    for (const d of run.definitions) keep(this.shared.definitions, d);
    for (const d of run.footnoteDefinitions) keep(this.shared.footnoteDefinitions, d);
  }

  /**
   * What `text` is converted with: the definitions it may call, written before it (after it where it
   * starts indented), and a stand-in for each footnote it may call, since the parser only makes a
   * call of a label it knows. Undefined where it calls nothing and defines nothing.
   */
  private contextOf(text: string, defining: boolean, labels: Set<string>): Context | undefined {
    const lines = new Set<string>();
    for (const id of labels) {
      const link = this.shared.definitions.get(id)?.node;
      if (link) lines.add(definitionText(link));
      const note = id.startsWith("^") ? this.shared.footnoteDefinitions.get(id.slice(1))?.node : undefined;
      if (note) lines.add(footnoteStandIn(note.identifier));
    }
    return withContext(text, defining, lines);
  }

  /**
   * The text run `index` is converted with if the labels among `labels` that lines of other runs
   * seem to define (see `definers`) are defined there as those lines read: undefined where one of
   * them is a link definition too intricate to read without the parser.
   */
  private guessedSource(index: number, labels: Set<string>): string | undefined {
    const lines = new Set<string>();
    for (const id of labels) {
      if (!this.definers.has(id)) continue;
      const line = this.guessedLines.get(id);
      if (!line) return undefined;
      lines.add(line);
    }
    return withContext(this.blocks[index], this.defining[index], lines)?.source;
  }

  /**
   * Hands the runs from `from` on that are neither drawn nor converted to the workers. They go in
   * order, and the page waits for them (`waiting`) rather than parse them too: the engine runs a
   * parser slowly until it has run it for a while, in each thread alone, so a page that parses
   * beside two workers warms a third copy up and spends the time it needs for drawing.
   */
  convertAhead(from: number, deadline = Infinity) {
    if (!this.converter) return;
    let first = from;
    const batches = new Batches((texts) => this.sendToWorkers(texts, first));
    for (let i = from; i < this.blocks.length && (i === from || performance.now() < deadline); i += 1) {
      if (!this.definitionsKnown(i)) continue;
      const text = this.contextAt(i)?.source ?? this.blocks[i];
      if (this.converting.has(text) || this.converted.has(text) || this.trees.has(text) || this.parsed.has(text)) continue;
      if (this.elements.has(independentKey(text) + joinedKey(this.joinedParts[i], i))) continue;
      if (batches.empty()) first = i;
      batches.add(text);
    }
    batches.flush();
  }

  /** Converts `texts` in the workers, keeping the trees until they are drawn and the definitions found. */
  private sendToWorkers(texts: string[], priority: number) {
    const converter = this.converter;
    if (!converter || texts.length === 0) return;
    const now = performance.now();
    for (const text of texts) this.converting.set(text, now);
    converter.convert(texts, priority).then(
      (trees) => {
        texts.forEach((text, i) => {
          this.converting.delete(text);
          this.found.set(text, definitionsIn(trees[i]) ?? noDefinitions);
          if (!this.elements.has(independentKey(text)) && !this.trees.has(text)) this.converted.set(text, trees[i]);
        });
      },
      () => {
        this.converter = null;
        for (const text of texts) this.converting.delete(text);
      },
    );
  }

  /**
   * Whether run `index` waits for the workers: for the definitions it may call, or itself out with
   * them, or too long for the page and not drawn yet. `eager`, for a preview that does not yet
   * cover what shows it: a run out with the workers for a while does not wait, the page parses it
   * itself (but not the runs that define what it calls, which may be many). A run just sent waits
   * even then: a worker that has parsed before answers sooner than the page parses it.
   */
  waiting(index: number, eager = false): boolean {
    if (!this.definitionsKnown(index)) return true;
    const text = this.contextAt(index)?.source ?? this.blocks[index];
    const sent = this.converting.get(text);
    if (sent !== undefined && (!eager || text.length > eagerRunChars || performance.now() - sent < eagerAfterMs)) return true;
    return (
      this.converter !== null &&
      text.length >= workerRunChars &&
      !this.converted.has(text) &&
      !this.trees.has(text) &&
      !this.elements.has(independentKey(text) + joinedKey(this.joinedParts[index], index))
    );
  }

  /**
   * What stands for run `index` while it waits for the workers: a long fenced code block's first
   * lines, drawn as the code block draws them; null for any other run.
   */
  standIn(index: number): ReactElement | null {
    const text = this.blocks[index];
    if (!this.asHtml || text.length < workerRunChars || this.joinedParts[index]) return null;
    const opening = fenceOpening(text, standInLines);
    const language = opening && codeLanguage(`language-${opening.info}`);
    if (!opening || language === "mermaid" || language === "thinking") return null;
    return jsx(CodeBlock, { language: language!, children: opening.code });
  }

  /** The rendering of run `index` of the last plan, or null when it shows nothing. Runs are asked for in order. */
  element(index: number): ReactElement | null {
    const text = this.blocks[index];
    const context = this.contextAt(index);
    const part = this.joinedParts[index];
    if (context) return this.placedElement(index, context, part);
    return this.cached(index, independentKey(text) + joinedKey(part, index), () => {
      const fromWorker = this.converted.get(text);
      let html: HastRoot;
      if (fromWorker) {
        // A later part of the same element may hold the same text (a repeated stretch of a long line).
        const again = part !== undefined && this.joinedParts.some((other, i) => i > index && other?.joined === part.joined && this.blocks[i] === text);
        if (!again) this.converted.delete(text);
        html = typesetMath.runSync(again ? structuredClone(fromWorker) : fromWorker, new VFile()) as HastRoot;
      } else {
        html = this.toHtml(this.parseOnce(text).tree);
      }
      return this.drawnRun(html, index, part);
    });
  }

  /**
   * The element of a run's HTML tree. The first part of a long table, list or paragraph draws the element; a
   * later part draws nothing, its rows or items being appended to that element (a part that is not
   * one such element, or whose content cannot be written as HTML, makes the text render whole).
   */
  private drawnRun(html: HastRoot, index: number, part: JoinedPart | undefined): ReactElement | null {
    if (!part) return html.children.length > 0 ? this.toReact(html) : null;
    const { joined } = part;
    const element = onlyElement(html);
    if (!element) return this.cannotJoin();
    if (part.head === index) {
      joined.tag = element.tagName;
      this.joining = joined;
      try {
        const drawn = this.toReact(html);
        // Drawn otherwise than as a plain element, it takes nothing from other runs.
        return this.joining ? this.cannotJoin() : drawn;
      } finally {
        this.joining = null;
      }
    }
    if (element.tagName !== joined.tag) return this.cannotJoin();
    makeTreeSafe(html);
    const table = element.tagName === "table";
    const rows = table ? bodyRowsHtml(element) : undefined;
    const content = table ? (rows === undefined ? undefined : [rows]) : childrenOfHtml(element);
    if (content === undefined) return this.cannotJoin();
    this.making.push(new SliceJob(content, table ? 1 : 0, joined));
    return null;
  }

  private cannotJoin(): null {
    this.whole = true;
    this.unjoinable.add(this.makingKey);
    return null;
  }

  /** The element of run `index` kept under `key`, made by `make` where there is none; its slices belong to the plan. */
  private cached(index: number, key: string, make: () => ReactElement | null): ReactElement | null {
    this.used.add(key);
    if (this.unjoinable.has(key)) this.whole = true;
    let element = this.elements.get(key);
    if (element === undefined) {
      this.making = [];
      this.makingKey = key;
      element = make();
      this.madeChars += this.blocks[index].length;
      if (element) this.drawnChars += this.blocks[index].length;
      this.elements.set(key, element);
      if (this.making.length > 0) this.jobs.set(key, this.making);
    }
    for (const job of this.jobs.get(key) ?? []) this.active.add(job);
    return element;
  }

  /** Whether an element of the last plan still waits for slices of its content. */
  slicing(): boolean {
    for (const job of this.active) if (!job.done()) return true;
    return false;
  }

  /** Appends about a slice's worth to the drawn elements of the last plan, in order; false when there is none to append now. */
  appendSlice(): boolean {
    let appended = 0;
    for (const job of this.active) {
      for (let length = job.appendNext(); length > 0; length = job.appendNext()) {
        appended += length;
        if (appended >= sliceChars) return true;
      }
      if (!job.done()) break;
    }
    return appended > 0;
  }

  private placedElement(index: number, context: Context, part: JoinedPart | undefined): ReactElement | null {
    const tree = this.treeOf(context.source);
    const places = this.place(index);
    const key = `${context.source}\u0000${places.map((p) => `${p.number}.${p.count}`).join(",")}${joinedKey(part, index)}`;
    return this.cached(index, key, () => {
      placeCalls(tree, places);
      return this.drawnRun(tree, index, part);
    });
  }

  /** The HTML tree of a run with a context: from the workers, or converted here. */
  private treeOf(source: string): HastRoot {
    this.used.add(source);
    let tree = this.trees.get(source);
    if (tree) return tree;
    const fromWorker = this.converted.get(source);
    this.converted.delete(source);
    const parsed = this.parsed.get(source);
    if (fromWorker || !parsed) tree = typesetMath.runSync(fromWorker ?? runsToHtmlTrees([source])[0], new VFile()) as HastRoot;
    else tree = this.toHtml(parsed.tree);
    // A note calling another makes the text render whole.
    if (parsed?.nestedReference || callsInNotes(tree)) this.whole = true;
    // The footnote list is drawn once, after the last run.
    const last = tree.children[tree.children.length - 1];
    if (last?.type === "element" && last.tagName === "section" && last.properties.dataFootnotes) {
      tree.children.splice(Math.max(0, tree.children.length - 2), 2);
    }
    this.trees.set(source, tree);
    return tree;
  }

  /** Where the footnote calls of run `index` stand, the runs before it placed first. */
  private place(index: number): Placement[] {
    while (this.places.length <= index) {
      const context = this.contextAt(this.places.length);
      const calls: string[] = [];
      if (context) visit(this.treeOf(context.source), "element", (node) => void (footnoteCall(node) && calls.push(footnoteCall(node)!)));
      this.places.push(
        calls.map((id) => {
          const count = this.counts.get(id) ?? 0;
          if (count === 0) this.order.set(id, this.order.size + 1);
          this.counts.set(id, count + 1);
          this.calls.push(id);
          return { number: this.order.get(id)!, count };
        }),
      );
    }
    return this.places[index];
  }

  /** The footnote list of the document, drawn after its last run (all runs drawn). */
  footnotes(): ReactElement | null {
    if (this.calls.length === 0 || this.shared.footnoteDefinitions.size === 0) return null;
    const notes = [...this.shared.footnoteDefinitions.values()].sort((a, b) => a.index - b.index).map((d) => d.node);
    const key = `\u0000footer\u0000${this.calls.join("\u0001")}\u0000${this.definingTexts}`;
    this.used.add(key);
    const cached = this.elements.get(key);
    if (cached !== undefined) return cached;
    const children: RootContent[] = [
      ...[...this.shared.definitions.values()].map((d) => d.node),
      { type: "paragraph", children: this.calls.map((id): FootnoteReference => ({ type: "footnoteReference", identifier: id, label: id })) },
      ...notes,
    ];
    // Numbered as a whole render numbers: the calls stand in document order.
    const html = this.toHtml({ type: "root", children });
    const section = html.children[html.children.length - 1];
    const footer = section?.type === "element" && section.tagName === "section" ? this.toReact({ type: "root", children: [section] }) : null;
    this.elements.set(key, footer);
    return footer;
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

  private toHtml(tree: MdastRoot): HastRoot {
    return toHtmlTree.runSync(tree, new VFile()) as HastRoot;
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
    const written = writtenHtml(node) ?? writtenContent(node, pageFormulaHtml);
    const shell = this.jsx({ ...node, children: [] });
    // The first part of a long table, list or paragraph: the later parts append to it, and a change of any
    // part draws it afresh.
    const joined = this.joining?.tag === node.tagName ? this.joining : null;
    if (joined) this.joining = null;
    const props = joined ? { key: `joined-${joined.id}` } : { key };
    const job = written?.rest ? new SliceJob(written.rest, written.depth ?? 0) : undefined;
    if (job) this.making.push(job);
    const ref = joined || job ? (element: globalThis.Element | null) => (job?.attach(element), joined && (joined.element = element)) : undefined;
    if (written !== undefined) return cloneElement(shell, { ...props, ref, dangerouslySetInnerHTML: { __html: written.html } });
    const table = isTablePart(node.tagName);
    return cloneElement(shell, { ...props, ref }, ...node.children.map((child, i) => this.drawn(child, i, table)));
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
    this.converted.clear();
  }

  // Drops what the last plans no longer use, so the caches follow the document, not its history.
  private prune() {
    if (this.used.size === 0) return;
    for (const key of this.parsed.keys()) if (!this.used.has(key)) this.parsed.delete(key);
    for (const key of this.elements.keys()) if (!this.used.has(key)) this.elements.delete(key);
    for (const key of this.trees.keys()) if (!this.used.has(key)) this.trees.delete(key);
    for (const key of this.jobs.keys()) if (!this.used.has(key)) this.jobs.delete(key);
    for (const key of this.found.keys()) if (!this.used.has(key)) this.found.delete(key);
    for (const key of this.joins.keys()) if (!this.used.has(key)) this.joins.delete(key);
    for (const key of this.unjoinable) if (!this.used.has(key)) this.unjoinable.delete(key);
    this.used = new Set();
  }
}

// A formula placeholder as Formula draws it.
function pageFormulaHtml(key: string): string {
  const result = typesetFormula(key);
  return "nodes" in result ? "" : formulaHtml(result);
}

/** Numbers the footnote calls of `tree` as they stand in the whole document. */
function placeCalls(tree: HastRoot, places: Placement[]) {
  let i = 0;
  visit(tree, "element", (node) => {
    if (!footnoteCall(node)) return;
    const place = places[i++];
    const link = node.children[0];
    if (!place || link?.type !== "element") return;
    // The call's own id, as the standard handler writes it: "user-content-fnref-" and the note's.
    const note = String(link.properties.href).slice("#user-content-fn-".length);
    link.properties.id = `user-content-fnref-${note}${place.count > 0 ? `-${place.count + 1}` : ""}`;
    link.children = [{ type: "text", value: String(place.number) }];
  });
}

/** The stand-in for a footnote in a run's context: the parser makes a call only of a note it knows. */
const footnoteStandIn = (identifier: string) => `[^${identifier}]: #`;

// What follows "[label]:" in a link definition on one line whose destination and title read as
// written: no escapes, character references, brackets or quotes in them.
const plainDefinition = /^[ \t]+([^\s<>\\&()"'`]+)(?:[ \t]+"([^"\\&]*)")?[ \t]*$/;

/**
 * The line a context holds for the label `id` (normalised) defined by a line going on with `rest`
 * after "]:", as contextOf writes it from the parsed definition; null where that is not clear.
 * The parser's identifier is the label normalised as here, in lower case.
 */
function guessedLine(id: string, rest: string): string | null {
  if (id.startsWith("^")) return footnoteStandIn(id.slice(1).toLowerCase());
  const plain = plainDefinition.exec(rest);
  if (!plain) return null;
  return definitionText({ type: "definition", identifier: id.toLowerCase(), url: plain[1], title: plain[2] ?? null });
}

/** `text` with the definition `lines` written before it (after it where it starts indented). */
function withContext(text: string, defining: boolean, lines: Set<string>): Context | undefined {
  if (lines.size === 0 && !defining) return undefined;
  if (lines.size === 0) return { source: text };
  const context = [...lines].sort().join("\n\n");
  const before = text[0] !== " " && text[0] !== "\t";
  return { source: before ? `${context}\n\n${text}` : `${text}\n\n${context}\n` };
}

/** Texts gathered into batches of about `batchChars`, each handed to `send` once full. */
class Batches {
  private texts: string[] = [];
  private chars = 0;

  constructor(private send: (texts: string[]) => void) {}

  empty(): boolean {
    return this.texts.length === 0;
  }

  add(text: string) {
    this.texts.push(text);
    this.chars += text.length;
    if (this.chars >= batchChars) this.flush();
  }

  flush() {
    if (this.texts.length > 0) this.send(this.texts);
    this.texts = [];
    this.chars = 0;
  }
}

// The cache key of a run when no run depends on another.
const independentKey = (text: string) => `${text}\u0000\u0000`;
// What part `index` of a long table, list or paragraph adds to its cache key: the whole element, and
// the part's place in it (two parts may hold the same text).
const joinedKey = (part: JoinedPart | undefined, index: number) => (part ? `\u0000${part.head}\u0000${part.joined.id}\u0000${index - part.head}` : "");

const joinable = new Set(["table", "ul", "ol", "p"]);

/** The one table, list or paragraph a run's tree holds (whitespace and nothing else beside it), or undefined. */
function onlyElement(tree: HastRoot): Element | undefined {
  const elements = tree.children.filter((child) => !(child.type === "text" && isWhitespace(child.value)));
  const element = elements[0];
  return elements.length === 1 && element.type === "element" && joinable.has(element.tagName) ? element : undefined;
}

/**
 * The HTML of a list's items or a paragraph's content drawn as plain elements (or written so by a
 * worker), without the line break before a list's first item, or undefined: a paragraph's in the
 * slices it was written in (see writtenContent), to be appended one at a time.
 */
function childrenOfHtml(element: Element): string[] | undefined {
  const written = writtenHtml(element);
  if (written?.rest && written.depth !== 0) return undefined;
  const first = written ? written.html : childrenHtml(element.children, element.tagName, pageFormulaHtml);
  if (first === undefined) return undefined;
  const html = [first.replace(/^\n/, ""), ...(written?.rest ?? [])];
  return element.tagName === "p" ? html : [html.join("")];
}

/** The HTML of the body rows of a table drawn as plain elements (or written so by a worker), or undefined. */
function bodyRowsHtml(table: Element): string | undefined {
  const written = writtenHtml(table);
  if (written) {
    // Written whole, or its body in slices (see writtenContent).
    const open = written.html.indexOf("</thead><tbody>");
    const close = written.html.lastIndexOf("</tbody>");
    if (open < 0 || close < open || (written.rest && written.depth !== 1)) return undefined;
    return written.html.slice(open + "</thead><tbody>".length, close) + (written.rest ?? []).join("");
  }
  const body = table.children.find((child): child is Element => child.type === "element" && child.tagName === "tbody");
  return body && childrenHtml(body.children, "tbody", pageFormulaHtml);
}
