// Bench page: the preview alone, driven from bench/preview-render.mjs through WebDriver.
import "../../web/styles/global.css";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import Markdown from "react-markdown";
import { MarkdownPreview, preparePreview } from "../../web/panel/preview";
import { rehypePlugins, remarkPlugins } from "../../web/panel/preview/blockRenderer";
import { markdownComponents } from "../../web/panel/preview/markdownComponents";
import { ungroupedHtml } from "../../web/panel/preview/previewGroups";
import { conversation, edited } from "./corpus";
import { rowInputs } from "./rowInputs";

const host = document.getElementById("root")!;
host.style.cssText = "height: auto; width: 760px; background: #fff;";
const root = createRoot(host);
const corpus = conversation();
let edits = 0;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

const preview = () => host.querySelector(".md-preview");

// A digest of the drawn markup, to tell whether two renders drew the same DOM.
function digest(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return `${text.length}:${(hash >>> 0).toString(16)}`;
}
/** The digest of what the preview drew, its layout groups taken away (one render has none). */
const drawnDigest = () => {
  const drawn = preview();
  return digest(drawn ? ungroupedHtml(drawn) : "");
};

/**
 * Renders `content`: `commit` is the synchronous render with style and layout, `frame` runs to after
 * the next frame (the first screenful painted), `whole` until the preview has drawn every block.
 */
async function timedRender(content: string, onePass = false) {
  const start = performance.now();
  flushSync(() =>
    root.render(
      onePass ? (
        <div className="md-preview">
          <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
            {content}
          </Markdown>
        </div>
      ) : (
        <MarkdownPreview content={content} />
      ),
    ),
  );
  void host.offsetHeight;
  const commit = performance.now() - start;
  await nextFrame();
  const frame = performance.now() - start;
  while (preview()?.getAttribute("aria-busy")) await new Promise((resolve) => setTimeout(resolve, 5));
  void host.offsetHeight;
  const whole = performance.now() - start;
  return { commit, frame, whole, nodes: host.getElementsByTagName("*").length, dom: drawnDigest() };
}

declare global {
  interface Window {
    bench: {
      bytes: number;
      first(): Promise<{ commit: number; frame: number; whole: number; nodes: number; dom: string }>;
      /** The first render once the workers a link's parse starts are ready, and how long they took. */
      preparedFirst(): Promise<{ commit: number; frame: number; whole: number; nodes: number; dom: string; start: number }>;
      edit(): Promise<{ commit: number; frame: number; whole: number; nodes: number; dom: string }>;
      /** The same text rendered in one pass, the way the preview renders it at the end: the floor. */
      onePass(): Promise<{ commit: number; frame: number; whole: number; nodes: number; dom: string }>;
      diagram(chart: string): Promise<{ svg: boolean; fallback: boolean; stray: number }>;
      /** One row's text at one size, once the workers are ready: see `rowRender`. */
      row(name: string, size: number): Promise<RowResult>;
      /** The same, as the first preview after launch of copied Markdown: no workers started before. */
      coldRow(name: string, size: number): Promise<RowResult>;
      rowNames(): string[];
      rowInfo(name: string): { label: string; unit: string; sizes: number[] };
      show(markdown: string): void;
    };
  }
}

type RowResult = { chars: number; viewport: number; whole: number; longestTask: number; dom: string };

// The preview column's visible height in the panel.
const visibleHeight = 600;

/**
 * Renders `content` as the panel does and measures, from the start: `viewport`, the first frame in
 * which the preview reaches the visible height (or shows everything); `whole`, until every block is
 * drawn; `longestTask`, the longest time the page's thread gave no timer a turn meanwhile.
 */
async function rowRender(content: string): Promise<RowResult> {
  let longestTask = 0;
  let last = performance.now();
  let beating = true;
  const beat = () => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - last);
    last = now;
    if (beating) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  const start = performance.now();
  let viewport = 0;
  const watch = () => {
    const shown = preview();
    if (shown && (shown.getBoundingClientRect().height >= visibleHeight || !shown.getAttribute("aria-busy"))) viewport = performance.now() - start;
    else requestAnimationFrame(watch);
  };
  root.render(<MarkdownPreview content={content} />);
  requestAnimationFrame(watch);
  while (!preview() || preview()!.getAttribute("aria-busy") || viewport === 0) await new Promise((resolve) => setTimeout(resolve, 5));
  void host.offsetHeight;
  const whole = performance.now() - start;
  beating = false;
  return { chars: content.length, viewport, whole, longestTask, dom: drawnDigest() };
}

window.bench = {
  bytes: new TextEncoder().encode(corpus).length,
  first: () => timedRender(corpus),
  async preparedFirst() {
    const start = performance.now();
    await preparePreview();
    const ready = performance.now() - start;
    return { ...(await timedRender(corpus)), start: ready };
  },
  edit: () => timedRender(edited(corpus, ++edits)),
  onePass: () => timedRender(corpus, true),
  rowNames: () => Object.keys(rowInputs),
  rowInfo: (name) => ({ label: rowInputs[name].label, unit: rowInputs[name].unit, sizes: rowInputs[name].sizes }),
  async row(name, size) {
    const content = rowInputs[name].make(size);
    await preparePreview();
    return rowRender(content);
  },
  coldRow: (name, size) => rowRender(rowInputs[name].make(size)),
  // For looking at a sample by hand (e.g. a WebDriver screenshot); the benchmark does not use it.
  show: (markdown) => flushSync(() => root.render(<MarkdownPreview content={markdown} />)),
  // Renders one diagram in place of the corpus and waits for the diagram or its fallback.
  async diagram(chart: string) {
    // A fresh block: one that stays mounted keeps showing its last diagram until the new one ends.
    flushSync(() => root.render(null));
    flushSync(() => root.render(<MarkdownPreview content={"```mermaid\n" + chart + "\n```\n"} />));
    for (let i = 0; i < 200; i += 1) {
      const svg = host.querySelector(".md-mermaid svg") !== null;
      const fallback = host.querySelector(".md-code .md-code__lang")?.textContent === "mermaid";
      if (svg || fallback) {
        // Anything the library left in the page outside the preview.
        const stray = [...document.body.children].filter((el) => el !== host && el.tagName !== "SCRIPT").length;
        return { svg, fallback, stray };
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("diagram did not settle");
  },
};
