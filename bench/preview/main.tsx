// Bench page: the preview alone, driven from bench/preview-render.mjs through WebDriver.
import "../../web/styles/global.css";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MarkdownPreview } from "../../web/panel/preview";
import { conversation, edited } from "./corpus";

const host = document.getElementById("root")!;
host.style.cssText = "height: auto; width: 760px; background: #fff;";
const root = createRoot(host);
const corpus = conversation();
let edits = 0;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Renders `content` synchronously; `commit` includes style and layout, `frame` runs to after the next frame. */
async function timedRender(content: string) {
  const start = performance.now();
  flushSync(() => root.render(<MarkdownPreview content={content} />));
  void host.offsetHeight;
  const commit = performance.now() - start;
  await nextFrame();
  return { commit, frame: performance.now() - start, nodes: host.getElementsByTagName("*").length };
}

declare global {
  interface Window {
    bench: {
      bytes: number;
      first(): Promise<{ commit: number; frame: number; nodes: number }>;
      edit(): Promise<{ commit: number; frame: number; nodes: number }>;
      diagram(chart: string): Promise<{ svg: boolean; fallback: boolean; stray: number }>;
      show(markdown: string): void;
    };
  }
}

window.bench = {
  bytes: new TextEncoder().encode(corpus).length,
  first: () => timedRender(corpus),
  edit: () => timedRender(edited(corpus, ++edits)),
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
