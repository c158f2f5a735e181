import type { ReactNode } from "react";
import { GearIcon, UserIcon } from "../shell/icons";

type Props = {
  isLoggedIn: boolean;
  onOverlay: (name: "settings" | "account" | "login") => void;
  /** The update pill: first, and only while an update is known. */
  updatePill?: ReactNode;
};

/** The panel's buttons in the window header, left of the window buttons. */
export function HeaderActions({ isLoggedIn, onOverlay, updatePill }: Props) {
  return (
    <>
      {updatePill}
      <button type="button" className="win-header__btn" aria-label="设置" onClick={() => onOverlay("settings")}>
        <GearIcon size={16} />
      </button>
      <button
        type="button"
        className="win-header__btn"
        aria-label="账户"
        onClick={() => onOverlay(isLoggedIn ? "account" : "login")}
      >
        <UserIcon size={16} />
      </button>
    </>
  );
}
