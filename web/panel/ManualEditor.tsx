import { useLayoutEffect, useRef } from "react";

type Props = {
  text: string;
  onText: (text: string) => void;
};

/**
 * The text area of manual editing, bound to `text`. The page writes its value only when `text`
 * changes from outside (a mode click recomposes it), never after the user's own keys: a value
 * written back to a text area of a long text lays all of it out again, on every key.
 *
 * It lies on a sheet over the scroll area it is placed in, so whatever that area holds beneath
 * (the preview, kept while the text is edited) keeps its layout and its scroll position.
 */
export function ManualEditor({ text, onText }: Props) {
  const area = useRef<HTMLTextAreaElement>(null);
  // The value the text area holds: the last one written or typed.
  const shown = useRef<string | null>(null);

  const sheet = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!area.current || text === shown.current) return;
    area.current.value = text;
    shown.current = text;
  }, [text]);

  // The sheet covers the part of the scroll area in view, wherever the text beneath is scrolled to.
  useLayoutEffect(() => {
    const over = sheet.current!;
    // The scroll area is what the sheet is placed in.
    const scroller = over.offsetParent;
    if (!scroller) return undefined;
    const follow = () => {
      over.style.top = `${scroller.scrollTop}px`;
    };
    follow();
    scroller.addEventListener("scroll", follow);
    return () => scroller.removeEventListener("scroll", follow);
  }, []);

  return (
    <div className="cv-manual-sheet" ref={sheet}>
      <textarea
        ref={area}
        className="cv-manual"
        aria-label="手动粘贴内容"
        placeholder="在这里粘贴任意文本，可直接选择右侧格式转换"
        onChange={(event) => {
          shown.current = event.target.value;
          onText(shown.current);
        }}
        autoFocus
      />
    </div>
  );
}
