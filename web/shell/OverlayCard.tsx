import { useEffect, type ReactNode } from "react";
import { CloseIcon } from "./icons";
import "./OverlayCard.css";

type Props = {
  onClose: () => void;
  children?: ReactNode;
  className?: string;
  hideClose?: boolean;
};

/** The common frame of every overlay: a dimmed backdrop with a centred card. */
export function OverlayCard({ onClose, children, className, hideClose }: Props) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [onClose]);

  // Closing on press, not release: a drag that starts inside the card and ends outside keeps it.
  return (
    <div className="overlay-backdrop" onMouseDown={() => onClose()}>
      <div
        className={className ? `overlay-card ${className}` : "overlay-card"}
        onMouseDown={(event) => event.stopPropagation()}
      >
        {!hideClose && (
          <button type="button" className="overlay-close" aria-label="关闭" onClick={() => onClose()}>
            <CloseIcon size={18} />
          </button>
        )}
        {children}
      </div>
    </div>
  );
}
