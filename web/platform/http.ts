// `fetch` with the Fetch API's shape over the native HTTP client. Requests reach only the hosts the
// access policy allows; any other address fails like a network error, naming the address.
import { base64ToBytes, bytesToBase64 } from "./base64";
import { invokeRaw } from "./bridge";

export type HttpBody = string | ArrayBuffer | ArrayBufferView | Blob | URLSearchParams;

export interface HttpRequestInit {
  method?: string;
  headers?: HeadersInit;
  body?: HttpBody | null;
  signal?: AbortSignal | null;
}

type Head = {
  rid: number;
  status: number;
  statusText: string;
  url: string;
  redirected: boolean;
  headers: [string, string][];
};

// An answer whose body is never read is dropped natively once the page lets go of it.
const unread =
  typeof FinalizationRegistry === "function"
    ? new FinalizationRegistry<number>((rid) => {
        void invokeRaw("http|fetch_cancel_body", { rid }).catch(() => undefined);
      })
    : null;

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

function failure(error: unknown): TypeError {
  return new TypeError(typeof error === "string" ? error : String((error as Error)?.message ?? error));
}

async function bodyBytes(body: HttpBody, headers: Headers): Promise<Uint8Array> {
  const defaultType = (type: string) => {
    if (!headers.has("content-type") && type) headers.set("content-type", type);
  };
  if (typeof body === "string") {
    defaultType("text/plain;charset=UTF-8");
    return new TextEncoder().encode(body);
  }
  if (body instanceof URLSearchParams) {
    defaultType("application/x-www-form-urlencoded;charset=UTF-8");
    return new TextEncoder().encode(body.toString());
  }
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  defaultType(body.type);
  return new Uint8Array(await body.arrayBuffer());
}

export class HttpResponse {
  readonly status: number;
  readonly statusText: string;
  readonly ok: boolean;
  readonly url: string;
  readonly redirected: boolean;
  readonly headers: Headers;
  readonly type = "basic";
  #rid: number;
  #used = false;
  #signal: AbortSignal | undefined;

  constructor(head: Head, signal?: AbortSignal) {
    this.status = head.status;
    this.statusText = head.statusText;
    this.ok = head.status >= 200 && head.status <= 299;
    this.url = head.url;
    this.redirected = head.redirected;
    this.headers = new Headers();
    for (const [name, value] of head.headers) {
      try {
        this.headers.append(name, value);
      } catch {
        // a header the Fetch API cannot represent is left out
      }
    }
    this.#rid = head.rid;
    this.#signal = signal;
    unread?.register(this, head.rid, this);
  }

  get bodyUsed(): boolean {
    return this.#used;
  }

  async bytes(): Promise<Uint8Array> {
    if (this.#used) throw new TypeError("Body has already been used");
    this.#used = true;
    unread?.unregister(this);
    if (this.#signal?.aborted) throw abortError(this.#signal);
    try {
      const { body } = await invokeRaw<{ body: string }>("http|fetch_read_body", { rid: this.#rid });
      return base64ToBytes(body);
    } catch (error) {
      if (this.#signal?.aborted) throw abortError(this.#signal);
      throw failure(error);
    }
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    const bytes = await this.bytes();
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(await this.bytes());
  }

  async json<T = unknown>(): Promise<T> {
    return JSON.parse(await this.text()) as T;
  }

  async blob(): Promise<Blob> {
    const bytes = await this.bytes();
    return new Blob([bytes as BlobPart], { type: this.headers.get("content-type") ?? "" });
  }
}

/** Sends a request through the native HTTP client; redirects are followed. */
export async function fetch(input: string | URL, init: HttpRequestInit = {}): Promise<HttpResponse> {
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw abortError(signal);
  const method = init.method ?? "GET";
  const headers = new Headers(init.headers ?? {});
  if (init.body != null && /^(GET|HEAD)$/i.test(method)) throw new TypeError(`a ${method} request cannot have a body`);
  const body = init.body == null ? null : bytesToBase64(await bodyBytes(init.body, headers));

  let rid: number;
  try {
    rid = await invokeRaw<number>("http|fetch", { method, url: String(input), headers: [...headers], body });
  } catch (error) {
    throw failure(error);
  }
  const cancel = () => void invokeRaw("http|fetch_cancel", { rid }).catch(() => undefined);
  signal?.addEventListener("abort", cancel, { once: true });
  try {
    const head = await invokeRaw<Head>("http|fetch_send", { rid });
    if (signal?.aborted) throw abortError(signal);
    return new HttpResponse(head, signal);
  } catch (error) {
    signal?.removeEventListener("abort", cancel);
    if (signal?.aborted) throw abortError(signal);
    throw failure(error);
  }
}
