// The float-notify page's behaviour: when the notice shows, its five-second countdown (held while
// the pointer rests on the notice), and the dismissal that hides the page's own window.
import { useCallback, useEffect, useRef, useState } from "react";
import { getCurrentWindow, invoke } from "../platform";
import { platformNameOfText } from "./sharePlatforms";
import { useClipboardContent } from "./useClipboardContent";

const countdownSeconds = 5;

export type FloatNotice = {
  visible: boolean;
  message: string;
  countdown: number;
  convert: () => void;
  dismiss: () => void;
  /** The pointer moved over the notice, at this screen point. */
  pointerMoved: (x: number, y: number) => void;
  /** The pointer left the notice. */
  pointerLeft: () => void;
};

export function noticeMessage(content: string, kind: string | null): string {
  return kind === "link" ? `检测到 ${platformNameOfText(content)} 分享链接，可解析转换` : "检测到 AI 回答，可转换为文档";
}

export function useFloatNotice(): FloatNotice {
  const { content, kind, hasNew, isReady, rejectedCount, clearNew } = useClipboardContent();
  const [visible, setVisible] = useState(false);
  const [countdown, setCountdown] = useState(countdownSeconds);
  const [hovered, setHovered] = useState(false);
  // Counts the showings, so that every showing starts the count's timer afresh: a tick that fires
  // while a new item is being shown lowers the count, the showing puts it back to 5, and React
  // would see no change in the count and start no timer for it.
  const [showing, setShowing] = useState(0);
  const lastPointer = useRef<string | null>(null);

  const dismiss = useCallback(() => {
    clearNew();
    setVisible(false);
    setHovered(false);
    lastPointer.current = null;
    void getCurrentWindow()
      .hide()
      .catch(() => undefined);
  }, [clearNew]);

  // A new item is shown from the render that first sees it: its message and a count back at 5 reach
  // the screen together, never the new message beside the old count.
  const [seen, setSeen] = useState({ hasNew: false, content: "" });
  if (seen.hasNew !== hasNew || seen.content !== content) {
    setSeen({ hasNew, content });
    if (hasNew && content) {
      setVisible(true);
      setCountdown(countdownSeconds);
      setShowing((n) => n + 1);
      setHovered(false);
    }
  }
  useEffect(() => {
    lastPointer.current = null;
  }, [showing]);

  useEffect(() => {
    if (!visible || hovered) return;
    if (countdown <= 0) {
      dismiss();
      return;
    }
    const timer = setTimeout(() => setCountdown((n) => n - 1), 1000);
    return () => clearTimeout(timer);
  }, [visible, hovered, countdown, showing, dismiss]);

  // A window with nothing to show: loaded before any detection, or brought up by the native core for
  // an item this page rejects. Hide it once the item is judged rather than leave an empty rectangle.
  useEffect(() => {
    if (isReady && !visible && !(hasNew && content)) dismiss();
    // Runs when the hook becomes ready and after each rejection; the other values are this render's.
  }, [isReady, rejectedCount]);

  // The count holds while a hand rests on the notice. A hand moving onto it moves more than once; a
  // single move at a standing point is the engine re-checking what lies under a pointer it last saw
  // there, which is no reason to hold the count.
  const pointerMoved = useCallback((x: number, y: number) => {
    const at = `${x},${y}`;
    if (lastPointer.current !== null && lastPointer.current !== at) setHovered(true);
    lastPointer.current = at;
  }, []);
  const pointerLeft = useCallback(() => {
    lastPointer.current = null;
    setHovered(false);
  }, []);

  const convert = useCallback(() => {
    invoke("open_convert_panel", { autoParseLink: kind === "link" }).then(dismiss, () => undefined);
  }, [kind, dismiss]);

  // The render that reaches 0 is the one the dismissal follows; it draws nothing rather than "0s".
  return {
    visible: visible && countdown > 0,
    message: noticeMessage(content, kind),
    countdown,
    convert,
    dismiss,
    pointerMoved,
    pointerLeft,
  };
}
