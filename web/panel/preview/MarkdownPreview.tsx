import { Fragment, memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import Markdown from "react-markdown";
import { afterPaint } from "./afterPaint";
import { BlockRenderer, rehypePlugins, remarkPlugins, type Plan } from "./blockRenderer";
import { fillsView } from "./fillsView";
import { markdownComponents } from "./markdownComponents";
import { markdownWorkers } from "./markdownWorkers";
import { textDrawn } from "./memoryRelease";
import { groupClass } from "./previewGroups";
import "./preview.css";

export interface MarkdownPreviewProps {
  content: string;
}

// Rendering time per slice of work: the first slice is what paints first; later slices prepare
// blocks between frames, and the page takes what they prepared at once until the preview reaches
// the bottom of what shows it, then at most every `commitMs`. A commit adds at most about
// `commitChars` of text (one run at least): the engine styles and lays out what a commit adds in
// one task, below the view too, and runs the workers made are prepared much faster than that.
const sliceMs = 40;
const commitMs = 300;
const commitChars = 12000;
// Time per slice for finding what the runs ahead call before they go to the workers.
const aheadMs = 10;

// Runs per group of a long text. The engine checks each element laid out only near the view
// (`content-visibility: auto`) on every change of the selection, a caret moving in another field
// included, at a cost that grows with its place among its siblings: thousands of such runs side by
// side make every key or click cost a second; a few hundred groups of them cost nothing. A group
// is small enough to be laid out in a few milliseconds as it comes into view.
const groupRuns = 4;
// Texts of up to this many runs are drawn without groups.
const ungroupedRuns = 16;

/** A drawn run (or the stand-in of the run being waited for) and the run's index. */
interface DrawnRun {
  index: number;
  node: ReactNode;
}

/** The runs as they are drawn: in groups of `groupRuns` for a text of more than `ungroupedRuns`. */
function runGroups(runs: DrawnRun[], grouped: boolean): ReactNode {
  if (!grouped) return runs.map((run) => run.node);
  const groups: ReactNode[][] = [];
  for (const run of runs) (groups[Math.floor(run.index / groupRuns)] ??= []).push(run.node);
  return groups.map((nodes, index) => (
    <div className={groupClass} key={index}>
      {nodes}
    </div>
  ));
}


// The renderer of the last preview that went away, with its caches: the panel unmounts the preview
// while the text is edited by hand, and the preview that follows then renders only what changed.
let spare: BlockRenderer | null = null;

/**
 * Read-only rendering of the text about to be converted; its DOM is also the source of the article
 * copy. The text renders run by run with the result of one whole render: the first screenful paints
 * at once, the rest follows in slices (the preview is `aria-busy` until then), parsed ahead by
 * workers where it can be, and after an edit only the touched run renders again.
 */
export const MarkdownPreview = memo(function MarkdownPreview({ content }: MarkdownPreviewProps) {
  const renderer = useRef<BlockRenderer | null>(null);
  const root = useRef<HTMLDivElement>(null);
  if (!renderer.current) {
    const workers = markdownWorkers();
    renderer.current = spare?.converts(workers) ? spare : new BlockRenderer(markdownComponents, workers, true);
    spare = null;
  }
  useEffect(() => {
    const own = renderer.current!;
    return () => {
      spare = own;
    };
  }, []);
  const plan = useMemo(() => renderer.current!.plan(content), [content]);
  const drawnRuns = useRef<{ plan: Plan; parts: DrawnRun[]; count: number; shown: boolean } | null>(null);
  // The last drawing of a whole text, shown on while an edited text waits at a run it had runs
  // after (the edited run, or a part of a long element after some drawn): taking the runs below
  // down would lose their place, and the scroll position.
  const lastDrawn = useRef<{ plan: Plan; output: ReactNode } | null>(null);
  // How many runs are prepared for this plan; each render draws those (kept, so free), the first
  // render of a plan more where its slice has time and text left.
  const [progress, setProgress] = useState({ plan, count: 0 });
  const base = progress.plan === plan ? progress.count : 0;

  const blocks = renderer.current;
  const deadline = performance.now() + sliceMs;
  let parts: DrawnRun[] = [];
  let count = 0;
  let added = 0;
  let footnotes: ReactNode = null;
  let waiting = false;
  if (!blocks.renderWhole()) {
    let shown = false;
    // The runs the last render of this plan drew are drawn as it drew them, without asking for each again.
    const kept = drawnRuns.current;
    if (kept?.plan === plan && kept.count <= base) ({ parts, count, shown } = { ...kept, parts: [...kept.parts] });
    for (; count < plan.blocks.length; count += 1) {
      // The runs before `base` are drawn already, some of them while the workers still had them.
      // Past what the steps prepared, only the first render of a plan draws more.
      if (count > base && (base > 0 || performance.now() > deadline || added >= commitChars)) break;
      if (blocks.waiting(count, count < base)) {
        waiting = true;
        break;
      }
      const made = blocks.madeChars;
      const element = blocks.element(count);
      added += blocks.madeChars - made;
      if (!element) continue;
      parts.push({ index: count, node: <Fragment key={count}>{shown ? "\n" : null}{element}</Fragment> });
      shown = true;
    }
    drawnRuns.current = { plan, parts: [...parts], count, shown };
    // Until the workers answer, a long code block shows its first lines.
    const standIn = waiting ? blocks.standIn(count) : null;
    if (standIn) parts.push({ index: count, node: <Fragment key={`stand-in-${count}`}>{shown ? "\n" : null}{standIn}</Fragment> });
    const notes = count === plan.blocks.length ? blocks.footnotes() : null;
    if (notes) footnotes = <Fragment key="footnotes">{shown ? "\n" : null}{notes}</Fragment>;
  }
  // Found while drawing: a text whose footnotes call each other renders in one piece.
  const whole = blocks.renderWhole();
  // Busy too while an element drawn in slices (see SliceJob) waits for the rest of them.
  const busy = !whole && (count < plan.blocks.length || blocks.slicing());
  // The first screenful of a text is painted before anything else is done for it.
  const firstSlice = base === 0;

  let output: ReactNode = whole ? (
    <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
      {content}
    </Markdown>
  ) : (
    <>
      {runGroups(parts, plan.blocks.length > ungroupedRuns)}
      {footnotes}
    </>
  );
  const last = lastDrawn.current;
  if (!busy) lastDrawn.current = { plan, output };
  else if (waiting && last && last.plan !== plan && last.plan.blocks.length > count) output = last.output;

  useEffect(() => {
    const blocks = renderer.current!;
    if (!busy) {
      blocks.settle();
      textDrawn(content.length);
      return undefined;
    }
    let next = count;
    // Text prepared since the last commit.
    let added = 0;
    let timer: ReturnType<typeof setTimeout>;
    const started = performance.now();
    const filled = fillsView(root.current);
    const step = () => {
      // One slice of a long element per task: its parsing and its layout together.
      if (blocks.appendSlice()) {
        timer = setTimeout(step, 0);
        return undefined;
      }
      const deadline = performance.now() + sliceMs;
      blocks.convertAhead(next, performance.now() + aheadMs);
      // Once the view is covered, what the runs draw themselves: the parts of a long element after
      // its first are appended in slices, not by the commit.
      const share = () => (filled ? blocks.drawnChars : blocks.madeChars);
      const made = share();
      while (next < plan.blocks.length && performance.now() < deadline && !blocks.waiting(next, !filled)) {
        const before = share();
        const over = before - made + added >= commitChars;
        blocks.element(next++);
        // Past a commit's text, runs drawn before (kept, so free) still go in: they stay in place.
        if (over && share() > before) break;
      }
      added += share() - made;
      if (blocks.renderWhole()) return setProgress({ plan, count: 0 });
      // A commit that adds nothing would leave this effect in place, with no step to come.
      const drawn = next >= plan.blocks.length && (next > count || !blocks.slicing());
      const full = added >= commitChars;
      if (drawn || (next > count && (!filled || full || performance.now() - started > commitMs))) setProgress({ plan, count: next });
      else timer = setTimeout(step, next >= plan.blocks.length || blocks.waiting(next) ? 10 : 0);
      return undefined;
    };
    // The workers start on what lies beyond the first screenful while it is painted; the page
    // draws what they send back, in order, checking for it every few milliseconds.
    blocks.convertAhead(next, performance.now() + aheadMs);
    // What was committed is painted before the slices of a long element follow; a first screenful
    // that does not fill the view is painted with what follows it.
    if ((!firstSlice || !filled) && !blocks.slicing()) {
      timer = setTimeout(step, 0);
      return () => clearTimeout(timer);
    }
    const painted = afterPaint(step);
    return () => {
      painted.cancel();
      clearTimeout(timer);
    };
  }, [plan, count, busy, firstSlice]);

  return (
    <div className="md-preview" ref={root} aria-busy={busy || undefined}>
      {output}
    </div>
  );
});
