import { useState } from "react";

/** `value`, except while `hold` is on: then the value it had when the hold began. */
export function useHeldWhile<T>(value: T, hold: boolean): T {
  const [held, setHeld] = useState(value);
  // Follows the value outside the hold; React renders again at once, before any child.
  if (!hold && !Object.is(held, value)) setHeld(value);
  return hold ? held : value;
}
