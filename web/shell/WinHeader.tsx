import { useRef, type MouseEvent, type ReactNode } from "react";
import { getCurrentWindow } from "../platform";
import { CloseIcon, MaximizeIcon, MinimizeIcon } from "./icons";
import { isMac } from "./platformFlag";
import { dragWindowAfterMove } from "./windowDrag";
import "./WinHeader.css";

type Props = {
  title: string;
  /** Replaces hiding the window when given; not awaited. */
  onClose?: () => unknown;
  actions?: ReactNode;
};

const ignore = () => undefined;

/** The page's own title bar: drag area, title, action buttons and window buttons. */
export function WinHeader({ title, onClose, actions }: Props) {
  // Where the second press of a double press on the bare surface went down (macOS toggles on release).
  const doublePress = useRef<{ x: number; y: number } | null>(null);

  const close = () => {
    if (onClose) {
      onClose();
      return;
    }
    getCurrentWindow().hide().catch(ignore);
  };
  const minimize = () => void getCurrentWindow().minimize().catch(ignore);
  const toggleMaximize = () => void getCurrentWindow().toggleMaximize().catch(ignore);

  const onMouseDown = (event: MouseEvent<HTMLElement>) => {
    doublePress.current = null;
    if (event.button !== 0) return;
    const target = event.target as Element;
    if (target.closest(".win-header__actions, .win-header__traffic")) return;
    if (event.target === event.currentTarget && event.detail === 2) {
      // A drag started now would take the release away from the page.
      if (isMac) doublePress.current = { x: event.clientX, y: event.clientY };
      else toggleMaximize();
      return;
    }
    // A click on the title stays a click; moving with the button held moves the window.
    dragWindowAfterMove(event);
  };

  const onMouseUp = (event: MouseEvent<HTMLElement>) => {
    const press = doublePress.current;
    doublePress.current = null;
    if (!press || event.button !== 0 || event.target !== event.currentTarget) return;
    if (press.x === event.clientX && press.y === event.clientY) toggleMaximize();
  };

  const titleElement = <div className="win-header__title">{title}</div>;

  return (
    <header
      className={`win-header win-header--${isMac ? "mac" : "win"}`}
      data-velmo-drag-region=""
      onMouseDown={onMouseDown}
      onMouseUp={onMouseUp}
    >
      {isMac ? (
        <>
          <div className="win-header__traffic">
            <button type="button" className="tl tl--close" aria-label="关闭" onClick={close} />
            <button type="button" className="tl tl--min" aria-label="最小化" onClick={minimize} />
            <button type="button" className="tl tl--max" aria-label="最大化" onClick={toggleMaximize} />
          </div>
          {titleElement}
          <div className="win-header__actions">{actions}</div>
        </>
      ) : (
        <>
          {titleElement}
          <div className="win-header__actions">
            {actions}
            <div className="win-header__caption">
              <button type="button" className="win-header__ctl" aria-label="最小化" onClick={minimize}>
                <MinimizeIcon size={16} />
              </button>
              <button type="button" className="win-header__ctl" aria-label="最大化" onClick={toggleMaximize}>
                <MaximizeIcon size={14} />
              </button>
              <button
                type="button"
                className="win-header__ctl win-header__ctl--close"
                aria-label="关闭"
                onClick={close}
              >
                <CloseIcon size={16} />
              </button>
            </div>
          </div>
        </>
      )}
    </header>
  );
}
