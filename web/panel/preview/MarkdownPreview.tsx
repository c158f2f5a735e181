import { Fragment, memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import Markdown from "react-markdown";
import { BlockRenderer, rehypePlugins, remarkPlugins } from "./blockRenderer";
import { markdownComponents } from "./markdownComponents";
import { markdownWorkers } from "./markdownWorkers";
import "./preview.css";

export interface MarkdownPreviewProps {
  content: string;
}

// Rendering time per slice of work: the first slice is what paints first; later slices prepare
// blocks between frames, and the page takes what they prepared at most every `commitMs`.
const sliceMs = 40;
const commitMs = 300;
// Text after the first screenful that the page parses itself while the workers start.
const ownChars = 16000;

/**
 * Read-only rendering of the text about to be converted; its DOM is also the source of the article
 * copy. The text renders run by run with the result of one whole render: the first screenful paints
 * at once, the rest follows in slices (the preview is `aria-busy` until then), parsed ahead by
 * workers where it can be, and after an edit only the touched run renders again.
 */
const P: any = ((globalThis as any).__prof = { el: 0, waits: [], commits: [], arrivals: [], renders: [], t0: performance.now() });
export const MarkdownPreview = memo(function MarkdownPreview({ content }: MarkdownPreviewProps) {
  const renderer = useRef<BlockRenderer | null>(null);
  renderer.current ??= new BlockRenderer(markdownComponents, markdownWorkers());
  const plan = useMemo(() => renderer.current!.plan(content), [content]);
  // How many runs are prepared for this plan; each render draws those (kept, so free) and, where
  // there is time left in its slice, more.
  const [progress, setProgress] = useState({ plan, count: 0 });
  const base = progress.plan === plan ? progress.count : 0;

  const r0 = performance.now();
  useLayoutEffect(() => { const t = performance.now(); void document.body.offsetHeight; P.renders.push([Math.round(r0 - P.t0), Math.round(rb), Math.round(t - r0 - rb), Math.round(performance.now() - t)]); });
  const parts: ReactNode[] = [];
  let count = 0;
  if (plan.splittable) {
    const deadline = performance.now() + sliceMs;
    let shown = false;
    for (; count < plan.blocks.length; count += 1) {
      if (count > base && performance.now() > deadline) break;
      if (!renderer.current.ready(count)) break;
      const element = renderer.current.element(count);
      if (!element) continue;
      parts.push(<Fragment key={count}>{shown ? "\n" : null}{element}</Fragment>);
      shown = true;
    }
    const footnotes = count === plan.blocks.length ? renderer.current.footnotes() : null;
    if (footnotes) parts.push(<Fragment key="footnotes">{shown ? "\n" : null}{footnotes}</Fragment>);
  }
  const busy = plan.splittable && count < plan.blocks.length;
  const rb = performance.now() - r0;

  useEffect(() => {
    if (!busy) return undefined;
    const blocks = renderer.current!;
    let next = count;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let waiting = false;
    const started = performance.now();
    const step = () => {
      timer = undefined;
      waiting = false;
      const deadline = performance.now() + sliceMs;
      while (next < plan.blocks.length && performance.now() < deadline) {
        // The workers have it: go on when its tree arrives.
        waiting = !blocks.ready(next);
        if (waiting) { P.waits.push(Math.round(performance.now() - P.t0)); if (blocks.helpOut()) { P.helped = (P.helped ?? 0) + 1; } break; }
        const t0 = performance.now(); blocks.element(next++); P.el += performance.now() - t0;
      }
      if (next >= plan.blocks.length || (next > count && performance.now() - started > commitMs)) { P.commits.push(Math.round(performance.now() - P.t0)); setProgress({ plan, count: next }); }
      else if (!waiting) timer = setTimeout(step, 0);
    };
    const arrived = () => { P.arrivals.push(Math.round(performance.now() - P.t0));
      if (waiting && timer === undefined) timer = setTimeout(step, 0);
    };
    blocks.convertAhead(aheadOf(plan.blocks, count), arrived);
    timer = setTimeout(step, 0);
    return () => {
      blocks.stopListening(arrived);
      clearTimeout(timer);
    };
  }, [plan, count, busy]);

  return (
    <div className="md-preview" aria-busy={busy || undefined}>
      {plan.splittable ? (
        parts
      ) : (
        <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
          {content}
        </Markdown>
      )}
    </div>
  );
});

// The first run after `from` that is left to the workers.
function aheadOf(blocks: string[], from: number): number {
  let chars = 0;
  let index = from;
  while (index < blocks.length && chars < ownChars) chars += blocks[index++].length;
  return index;
}
