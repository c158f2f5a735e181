import type { KeyboardEvent } from "react";

/**
 * Key handling for a focusable element that acts as a button without being a button element (a
 * card holding buttons of its own, a dismissable line): Enter and Space activate it as they do a
 * button. Keys that reach it from the buttons inside are theirs.
 */
export function activateOnKeys(activate: (() => void) | undefined) {
  return (event: KeyboardEvent<HTMLElement>) => {
    if (!activate || event.target !== event.currentTarget) return;
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    activate();
  };
}
