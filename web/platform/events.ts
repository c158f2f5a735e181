import { addEventListenerFor, invokeRaw, listenerCount } from "./bridge";

export type UnlistenFn = () => void;

/** Listens for an event emitted natively or by any window; resolves to the unlisten function. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  const remove = addEventListenerFor(event, handler as (payload: unknown) => void);
  try {
    await invokeRaw("event|listen", { event });
  } catch (error) {
    remove();
    throw error;
  }
  return () => {
    remove();
    if (listenerCount(event) === 0) void invokeRaw("event|unlisten", { event }).catch(() => undefined);
  };
}

/** Emits an event to every window, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invokeRaw("event|emit", { event, payload: payload ?? null });
}

/** Emits an event to the window with the given label only. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invokeRaw("event|emit_to", { target, event, payload: payload ?? null });
}
