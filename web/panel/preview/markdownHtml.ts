// The preview's drawing (markdownComponents) written as HTML text, for parts of a tree that hold
// nothing but plain Markdown elements, code and formulas. A long answer is tens of thousands of
// elements; building each as a React element and then as a DOM node cost most of a first render,
// while the browser's own HTML parser builds the same nodes from text many times faster. Only what
// is known to come out exactly as React draws it is written: any other element, property or nesting
// leaves its part to React (see BlockRenderer), so the DOM stays the same either way.
import type { Element, ElementContent, Root } from "hast";
import { codeChunks } from "./codeChunks";
import { codeLanguage } from "./codeLanguage";
import { formulaTag, formulaText } from "./formulas";
import { highlightCode } from "./highlighter";

/** A formula placeholder's HTML by its key (empty where it draws nothing), or undefined where it is not known. */
export type FormulaHtml = (key: string) => string | undefined;

// Elements whose content the HTML parser takes as written: no implied end tags and no
// foster-parenting for the content Markdown puts in them.
const flowParents = new Set(["blockquote", "li", "td", "th", "div"]);
const phrasingParents = new Set(["p", "h1", "h2", "h3", "h4", "h5", "h6", "em", "strong", "del", "a", "span", "sup", "sub"]);
const phrasing = new Set(["a", "em", "strong", "del", "code", "img", "br", "span", "sup", "sub", formulaTag]);
const voidElements = new Set(["hr", "br", "img"]);
// Table parts: the children each may hold (whitespace text between them is not drawn).
const tableParts: Record<string, Set<string>> = {
  table: new Set(["thead", "tbody", "tfoot"]),
  thead: new Set(["tr"]),
  tbody: new Set(["tr"]),
  tfoot: new Set(["tr"]),
  tr: new Set(["th", "td"]),
};
const listParents = new Set(["ul", "ol"]);
// Properties written as React writes them, with the elements that may carry them.
const attributes: Record<string, { name: string; on?: Set<string> }> = {
  href: { name: "href", on: new Set(["a"]) },
  title: { name: "title", on: new Set(["a", "img"]) },
  src: { name: "src", on: new Set(["img"]) },
  alt: { name: "alt", on: new Set(["img"]) },
  start: { name: "start", on: new Set(["ol"]) },
};
// Fenced blocks that are not highlighted code: diagrams are drawn by a component of their own.
const componentLanguages = new Set(["mermaid"]);

const escapeText = (text: string) => text.replace(/[&<>\r]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&#13;"));
const escapeAttribute = (text: string) => text.replace(/[&"\r]/g, (c) => (c === "&" ? "&amp;" : c === '"' ? "&quot;" : "&#13;"));
/** Whether text is whitespace only: the JSX runtime leaves such text out of table parts. */
export const isWhitespace = (text: string) => /^[ \t\n\f\r]*$/.test(text);
/** Whether `tag` is a table part that holds rows or cells rather than text. */
export const isTablePart = (tag: string) => tag in tableParts;
const hasLoneSurrogate = (text: string) => /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);

/** The text of an element that holds only text, or undefined. */
function onlyText(node: Element): string | undefined {
  let text = "";
  for (const child of node.children) {
    if (child.type !== "text") return undefined;
    text += child.value;
  }
  return text;
}

/** The opening tag of a plain element, or undefined when one of its properties is not written here. */
function openingTag(node: Element): string | undefined {
  let tag = "<" + node.tagName;
  for (const key in node.properties) {
    const value = node.properties[key];
    if (value === undefined || value === null) continue;
    if (key === "className") {
      if (!Array.isArray(value) || value.length === 0) return undefined;
      tag += ` class="${escapeAttribute(value.join(" "))}"`;
    } else if (key === "align" && (node.tagName === "td" || node.tagName === "th") && typeof value === "string") {
      // As a style, the way the JSX runtime hands a cell's alignment to React.
      tag += ` style="text-align: ${escapeAttribute(value)};"`;
    } else {
      const attribute = attributes[key];
      if (!attribute || (attribute.on && !attribute.on.has(node.tagName))) return undefined;
      if (typeof value !== "string" && typeof value !== "number") return undefined;
      const text = String(value);
      if (text === "" && (key === "href" || key === "src")) return undefined;
      tag += ` ${attribute.name}="${escapeAttribute(text)}"`;
    }
  }
  return tag + ">";
}

/** CodeBlock, ThinkingBlock or inline code as HTML; undefined for diagrams and anything unusual. */
function codeHtml(code: Element, block: boolean): string | undefined {
  return codePieces(code, block)?.join("");
}

/** The same HTML in pieces: a code block's opening tags, its code's chunks (see codeChunks.ts), its closing tags. */
function codePieces(code: Element, block: boolean): string[] | undefined {
  const text = onlyText(code);
  if (text === undefined || hasLoneSurrogate(text)) return undefined;
  const className = code.properties.className;
  const language = codeLanguage(Array.isArray(className) ? className.join(" ") : undefined);
  if (Object.keys(code.properties).some((key) => key !== "className")) return undefined;
  if (!block) {
    // Inline code never holds a line break and has no language.
    if (className !== undefined || text.includes("\n")) return undefined;
    return [`<code>${escapeText(text)}</code>`];
  }
  if (componentLanguages.has(language)) return undefined;
  if (language === "" && !text.includes("\n")) return undefined; // not what a fence makes
  if (language === "thinking") return [`<div class="md-thinking">${escapeText(text.replace(/\n$/, ""))}</div>`];
  const label = language !== "" ? `<div class="md-code__lang">${escapeText(language)}</div>` : "";
  return [`<div class="md-code">${label}<pre><code>`, ...codeChunks(highlightCode(text.replace(/\n$/, ""), language)), "</code></pre></div>"];
}

function elementHtml(node: Element, formula: FormulaHtml): string | undefined {
  const tag = node.tagName;
  if (tag === formulaTag) {
    const key = node.properties.dataFormula;
    return typeof key === "string" && node.children.length === 0 ? formula(key) : undefined;
  }
  if (tag === "pre") {
    const code = node.children.length === 1 ? node.children[0] : undefined;
    if (code?.type !== "element" || code.tagName !== "code" || Object.keys(node.properties).length > 0) return undefined;
    return codeHtml(code, true);
  }
  if (tag === "code") return codeHtml(node, false);
  const open = openingTag(node);
  if (open === undefined) return undefined;
  if (voidElements.has(tag)) return node.children.length === 0 ? open : undefined;
  const inner = childrenHtml(node.children, tag, formula);
  return inner === undefined ? undefined : `${open}${inner}</${tag}>`;
}

/** Whether an element `child` may stand in `parent` and be parsed back where it was written. */
function fits(child: string, parent: string): boolean {
  if (isTablePart(parent)) return tableParts[parent].has(child);
  if (child in tableParts && child !== "table") return false;
  if (child === "li") return listParents.has(parent);
  if (listParents.has(parent)) return false;
  if (child === "a" && parent === "a") return false;
  if (phrasingParents.has(parent)) return phrasing.has(child);
  return flowParents.has(parent) || parent === "";
}

/**
 * The HTML React would draw for `children` of an element `parent` (its tag; "" for the top of a
 * run), or undefined when any of them is not written here.
 */
export function childrenHtml(children: readonly ElementContent[], parent: string, formula: FormulaHtml): string | undefined {
  let html = "";
  const table = isTablePart(parent);
  for (const child of children) {
    if (child.type === "text") {
      if (table) {
        if (isWhitespace(child.value)) continue;
        return undefined;
      }
      if (hasLoneSurrogate(child.value)) return undefined;
      html += escapeText(child.value);
    } else if (child.type === "element") {
      if (!fits(child.tagName, parent)) return undefined;
      const part = elementHtml(child, formula);
      if (part === undefined) return undefined;
      html += part;
    } else if (child.type !== "comment") {
      return undefined;
    }
  }
  return html;
}

/**
 * An element's content as HTML text: `html` first; where that would be too long to parse and lay
 * out in one task, `rest` follows in slices, each appended to the element reached from it by going
 * `depth` times to the last element child (see SliceJob).
 */
export type Written = { html: string; rest?: string[]; depth?: number };

/** HTML longer than this is drawn in slices of about this length. */
export const sliceChars = 16384;

/** `parts` joined into slices of at least `sliceChars` (the last may be shorter). */
function slices(parts: readonly string[]): string[] {
  const out: string[] = [];
  let slice = "";
  for (const part of parts) {
    slice += part;
    if (slice.length >= sliceChars) {
      out.push(slice);
      slice = "";
    }
  }
  if (slice !== "" || out.length === 0) out.push(slice);
  return out;
}

/**
 * Characters of text that fill the preview's view at least, and of each slice of text holding
 * elements: the engine lays out the lines of such text again whole whenever it grows, but what a
 * few hundred formulas hold only as they come.
 */
const screenChars = 4096;

/** The length of the text `node` shows: a formula's is its source's (its markup is many times longer). */
function shownLength(node: ElementContent): number {
  if (node.type === "text") return node.value.length;
  if (node.type !== "element") return 0;
  const key = node.properties.dataFormula;
  if (node.tagName === formulaTag && typeof key === "string") return formulaText(key).length;
  return node.children.reduce((sum, child) => sum + shownLength(child), 0);
}

/** Inline content in slices of its children, each up to a screenful of shown text. */
function screenfuls(children: readonly ElementContent[], parts: readonly string[]): string[] {
  const out: string[] = [];
  let from = 0;
  let shown = 0;
  for (let end = 0; end < parts.length; ) {
    shown += shownLength(children[end++]);
    if (shown < screenChars) continue;
    out.push(parts.slice(from, end).join(""));
    from = end;
    shown = 0;
  }
  if (from < parts.length || out.length === 0) out.push(parts.slice(from).join(""));
  return out;
}

/**
 * The content of a plain element as HTML text, in slices where it is long: cut between the
 * children of the element, or of its last child where that holds nearly all of it (a table's body).
 */
export function writtenContent(node: Element, formula: FormulaHtml): Written | undefined {
  let before = "";
  let after = "";
  let depth = 0;
  for (let container = node; ; ) {
    const parts: string[] = [];
    for (const child of container.children) {
      const part = childrenHtml([child], container.tagName, formula);
      if (part === undefined) return undefined;
      parts.push(part);
    }
    const total = parts.reduce((sum, part) => sum + part.length, 0);
    if (depth === 0 && total <= sliceChars) return { html: parts.join("") };
    let last = container.children.length - 1;
    while (last >= 0 && container.children[last].type !== "element") last -= 1;
    const inner = container.children[last];
    if (inner?.type === "element" && parts[last].length > total * 0.9 && isPlainElement(inner) && inner.children.length > 0) {
      before += parts.slice(0, last).join("") + openingTag(inner)!;
      after = `</${inner.tagName}>` + parts.slice(last + 1).join("") + after;
      container = inner;
      depth += 1;
      continue;
    }
    // Text holding elements is cut by the text it shows: its markup may be many times longer.
    const inline = phrasingParents.has(container.tagName) && container.children.some((child) => child.type === "element");
    const [first, ...rest] = inline ? screenfuls(container.children, parts) : slices(parts);
    return rest.length > 0 ? { html: before + first + after, rest, depth } : { html: before + first + after };
  }
}

/**
 * A code block at the top of a run as the plain element CodeBlock draws (`div.md-code`), its
 * highlighted code in slices of whole chunks (see codeChunks.ts) where it has chunks. Undefined
 * where it has none or is drawn otherwise.
 */
export function slicedCodeBlock(pre: Element): Element | undefined {
  const code = pre.children.length === 1 ? pre.children[0] : undefined;
  if (code?.type !== "element" || code.tagName !== "code" || Object.keys(pre.properties).length > 0) return undefined;
  const pieces = codePieces(code, true);
  const shell = '<div class="md-code">';
  if (pieces === undefined || pieces.length < 4 || !pieces[0].startsWith(shell)) return undefined;
  const [first, ...rest] = slices(pieces.slice(1, -1));
  if (rest.length === 0) return undefined;
  return {
    type: "element",
    tagName: "div",
    properties: { className: ["md-code"] },
    children: [],
    data: { html: pieces[0].slice(shell.length) + first + "</code></pre>", rest, depth: 2 } satisfies Written as Element["data"],
  };
}

/**
 * Writes the content of each plain element at the top of `tree` as HTML where it can (a worker
 * does this for the page); the element keeps its properties and holds the text in place of its
 * children. A long code block becomes the element it is drawn as, with its code in slices.
 */
export function writeTopLevelHtml(tree: Root, formula: FormulaHtml) {
  tree.children.forEach((child, i) => {
    if (child.type !== "element") return;
    if (child.tagName === "pre") {
      const block = slicedCodeBlock(child);
      if (block) tree.children[i] = block;
      return;
    }
    if (!isPlainElement(child)) return;
    const written = writtenContent(child, formula);
    if (written === undefined) return;
    child.children = [];
    child.data = { ...child.data, ...written } as Element["data"];
  });
}

/** The content HTML that writeTopLevelHtml left in `node`, if any. */
export function writtenHtml(node: Element): Written | undefined {
  const data = node.data as Partial<Written> | undefined;
  return data?.html === undefined ? undefined : (data as Written);
}

/** Whether `node` itself is drawn as a plain element here (its content may still need React). */
export function isPlainElement(node: Element): boolean {
  return node.tagName !== formulaTag && node.tagName !== "pre" && node.tagName !== "code" && !voidElements.has(node.tagName) && openingTag(node) !== undefined;
}
