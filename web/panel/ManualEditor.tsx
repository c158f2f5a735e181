import { useLayoutEffect, useRef } from "react";

type Props = {
  text: string;
  onText: (text: string) => void;
};

/**
 * The text area of manual editing, bound to `text`. The page writes its value only when `text`
 * changes from outside (a mode click recomposes it), never after the user's own keys: a value
 * written back to a text area of a long text lays all of it out again, on every key.
 */
export function ManualEditor({ text, onText }: Props) {
  const area = useRef<HTMLTextAreaElement>(null);
  // The value the text area holds: the last one written or typed.
  const shown = useRef<string | null>(null);

  useLayoutEffect(() => {
    if (!area.current || text === shown.current) return;
    area.current.value = text;
    shown.current = text;
  }, [text]);

  return (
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
  );
}
