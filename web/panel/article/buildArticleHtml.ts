import {
  articleBaseStyle,
  articleTagStyles,
  codeInPreStyle,
  inlineCodeStyle,
  listItemBreakTags,
  listItemWrapperStyle,
} from "./articleStyles";
import { chunkClass } from "../preview/codeChunks";
import { unwrapGroups } from "../preview/previewGroups";

function tagOf(node: Node): string | null {
  return node.nodeType === Node.ELEMENT_NODE ? (node as Element).tagName.toLowerCase() : null;
}

function inlineSpan(doc: Document): HTMLSpanElement {
  const span = doc.createElement("span");
  span.setAttribute("style", listItemWrapperStyle);
  return span;
}

// Editors give list-item paragraphs and block children their own margins; inline spans keep
// each item's text on the bullet's line.
function reshapeListItem(item: Element): void {
  const doc = item.ownerDocument;
  for (const child of [...item.children]) {
    if (tagOf(child) !== "p") continue;
    const span = inlineSpan(doc);
    span.append(...child.childNodes);
    child.replaceWith(span);
  }

  let run: Node[] = [];
  const wrapRun = () => {
    if (run.length === 0) return;
    const span = inlineSpan(doc);
    run[0].parentNode!.insertBefore(span, run[0]);
    span.append(...run);
    run = [];
  };
  for (const node of [...item.childNodes]) {
    const tag = tagOf(node);
    if (tag !== null && listItemBreakTags.has(tag)) wrapRun();
    else run.push(node);
  }
  wrapRun();
}

function prependStyle(element: Element, style: string): void {
  const old = element.getAttribute("style");
  element.setAttribute("style", old === null ? style : `${style} ${old}`);
}

function addInlineStyles(root: Element): void {
  for (const element of [root, ...root.querySelectorAll("*")]) {
    const tag = element.tagName.toLowerCase();
    const tagStyle = articleTagStyles[tag];
    if (tagStyle !== undefined) prependStyle(element, tagStyle);
    if (tag === "code") {
      const inPre = element.parentElement?.tagName.toLowerCase() === "pre";
      prependStyle(element, inPre ? codeInPreStyle : inlineCodeStyle);
    }
  }
}

/** The preview as article HTML with inline styles, wrapped in one styled section; the preview is left untouched. */
export function buildArticleHtml(preview: Element): string {
  const copy = preview.cloneNode(true) as Element;
  // A long preview draws its blocks in groups for the engine's sake; the article holds the blocks.
  unwrapGroups(copy);
  // A long code block's chunks only steer the preview's layout: the article holds its code as one block.
  for (const chunk of [...copy.querySelectorAll(`.${chunkClass}`)]) chunk.replaceWith(...chunk.childNodes);
  for (const item of [...copy.querySelectorAll("li")]) reshapeListItem(item);
  addInlineStyles(copy);
  return `<section style="${articleBaseStyle.replaceAll('"', "&quot;")}">${copy.innerHTML}</section>`;
}
