// The page side of the command bridge. Calls go out as `{id, cmd, args}` (a long one in pieces)
// and come back as exactly one `{id, ok, value | error}`; native events arrive as `{event, payload}`. The native relay lives
// in an isolated script world of the top frame and meets this page through DOM events on
// `document`, which frames of other origins cannot reach.

type Reply = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };
type NativeEvent = { event: string; payload: unknown };

const CALL_EVENT = "velmo:call";
const CALL_PIECE_EVENT = "velmo:call-piece";
const REPLY_EVENT = "velmo:reply";
const NATIVE_EVENT = "velmo:event";

const pending = new Map<number, { resolve: (value: unknown) => void; reject: (reason: unknown) => void }>();
const eventListeners = new Map<string, Set<(payload: unknown) => void>>();
let nextId = 1;

/**
 * The native side refuses a message larger than this many bytes of UTF-8 (`BridgeLimits` in
 * src/platform/bridge_message.h). A message of more UTF-16 units is surely larger, and is
 * rejected here without being sent.
 */
export const MAX_MESSAGE_BYTES = 400 * 2 ** 20;
const TOO_LARGE = `bridge message larger than ${MAX_MESSAGE_BYTES} bytes`;
let wired = false;

function parse<T>(event: Event): T | undefined {
  const detail = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "string") return undefined;
  try {
    return JSON.parse(detail) as T;
  } catch {
    return undefined;
  }
}

function wire(): void {
  if (wired) return;
  wired = true;
  document.addEventListener(REPLY_EVENT, (event) => {
    const reply = parse<Reply>(event);
    if (!reply) return;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });
  document.addEventListener(NATIVE_EVENT, (event) => {
    const message = parse<NativeEvent>(event);
    if (!message) return;
    for (const listener of [...(eventListeners.get(message.event) ?? [])]) listener(message.payload);
  });
}

/** Calls a native command; rejects with the command's plain-text error. */
export function invokeRaw<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  wire();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    const text = JSON.stringify({ id, cmd, args });
    if (text.length > MAX_MESSAGE_BYTES) return reject(TOO_LARGE);
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(new CustomEvent(CALL_EVENT, { detail: text }));
  });
}

/**
 * Calls a native command whose arguments object is already JSON text, given as parts (for
 * arguments of tens of megabytes). The message goes over in those pieces, never joined into one
 * text: every piece but the last as a call piece, then the last as the call.
 */
export function invokeJsonText<T>(cmd: string, argsJsonParts: readonly string[]): Promise<T> {
  wire();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    const pieces = [`{"id":${id},"cmd":${JSON.stringify(cmd)},"args":`, ...argsJsonParts, "}"];
    if (pieces.reduce((length, piece) => length + piece.length, 0) > MAX_MESSAGE_BYTES) return reject(TOO_LARGE);
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    const last = pieces.pop()!;
    for (const piece of pieces) document.dispatchEvent(new CustomEvent(CALL_PIECE_EVENT, { detail: piece }));
    document.dispatchEvent(new CustomEvent(CALL_EVENT, { detail: last }));
  });
}

/** Adds a page-side listener for a native event; returns the function that removes it. */
export function addEventListenerFor(event: string, listener: (payload: unknown) => void): () => void {
  wire();
  let set = eventListeners.get(event);
  if (!set) eventListeners.set(event, (set = new Set()));
  set.add(listener);
  return () => {
    set!.delete(listener);
    if (set!.size === 0) eventListeners.delete(event);
  };
}

export function listenerCount(event: string): number {
  return eventListeners.get(event)?.size ?? 0;
}
