// The page side of the command bridge. Calls go out as `{id, cmd, args}` (bytes beside them)
// and come back as exactly one `{id, ok, value | error}`; native events arrive as `{event, payload}`. The native relay lives
// in an isolated script world of the top frame and meets this page through DOM events on
// `document`, which frames of other origins cannot reach.

type Reply = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };
type NativeEvent = { event: string; payload: unknown };

const CALL_EVENT = "velmo:call";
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
  return request<T>(CALL_EVENT, (id) => JSON.stringify({ id, cmd, args }));
}

// Bytes go beside a call as request bodies to the application scheme, never as text: the bridge
// opens an upload of their size, the page sends them in bodies of at most UPLOAD_BODY bytes, each
// naming where it starts, UPLOADS_AT_ONCE of them on their way at a time (the web process copies
// one while the program takes the one before), and the call names the upload under the argument's
// key.
const UPLOAD_EVENT = "velmo:upload";
const UPLOAD_PATH = "/.bridge/upload/";
const UPLOAD_BODY = 2 << 20;
const UPLOADS_AT_ONCE = 2;

/** Sends the message built for a new call's id as `event`, unless it is over the native limit. */
function request<T>(event: string, message: (id: number) => string): Promise<T> {
  wire();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    const text = message(id);
    if (text.length > MAX_MESSAGE_BYTES) return reject(TOO_LARGE);
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(new CustomEvent(event, { detail: text }));
  });
}

async function upload(bytes: Uint8Array): Promise<string> {
  const token = await request<string>(UPLOAD_EVENT, (id) => JSON.stringify({ id, size: bytes.length }));
  let next = 0;
  const sendBodies = async () => {
    while (next < bytes.length) {
      const at = next;
      next += UPLOAD_BODY;
      const body = bytes.subarray(at, at + UPLOAD_BODY) as Uint8Array<ArrayBuffer>;
      const response = await window.fetch(`${UPLOAD_PATH}${token}/${at}`, { method: "POST", body });
      if (!response.ok) {
        next = bytes.length;  // the program dropped the upload: send no more
        throw (await response.text()) || "upload failed";
      }
    }
  };
  await Promise.all(Array.from({ length: UPLOADS_AT_ONCE }, sendBodies));
  return token;
}

/** Calls a native command with byte arguments, which cross the bridge as bytes, beside the call. */
export async function invokeWithBytes<T>(
  cmd: string,
  args: Record<string, unknown>,
  bytes: Record<string, Uint8Array>,
): Promise<T> {
  const uploads: Record<string, string> = {};
  for (const [key, value] of Object.entries(bytes)) uploads[key] = await upload(value);
  return request<T>(CALL_EVENT, (id) => JSON.stringify({ id, cmd, args, uploads }));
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
