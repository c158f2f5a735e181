import { CloseIcon } from "../shell/icons";
import "./float-notify.css";
import { useFloatNotice } from "./useFloatNotice";

/** The page of the float-notify window: one row about the latest detected item, or nothing. */
export function FloatNotify() {
  const { visible, message, countdown, convert, dismiss, pointerMoved, pointerLeft } = useFloatNotice();
  if (!visible) return null;
  return (
    <div
      className="float-notify"
      onMouseMove={(event) => pointerMoved(event.screenX, event.screenY)}
      onMouseLeave={pointerLeft}
    >
      <span className="float-notify__dot" />
      <span className="float-notify__text">
        {/* A second line starts at a phrase, not inside one. */}
        {message.split(/(?<=，)/).map((phrase) => (
          <span key={phrase} className="float-notify__phrase">
            {phrase}
          </span>
        ))}
      </span>
      <span className="float-notify__countdown">{countdown}s</span>
      <button type="button" className="float-notify__btn-convert" onClick={convert}>
        转换
      </button>
      <button type="button" className="float-notify__btn-close" aria-label="关闭" onClick={dismiss}>
        <CloseIcon size={15} />
      </button>
    </div>
  );
}

export default FloatNotify;
