// A stand-in for web/platform in the clipboard tests: commands answered by per-test handlers,
// native events delivered by the test, the page's window and the HTTP client and store as spies.
import { vi } from "vitest";

type Handler = (args: Record<string, unknown>) => unknown;

export function makeFakePlatform() {
  const commands = new Map<string, Handler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];

  const fake = {
    calls,
    /** Sets what a command answers (a thrown error or rejected promise is a failed command). */
    answer(cmd: string, handler: Handler) {
      commands.set(cmd, handler);
    },
    /** Delivers a native event to the page's listeners. */
    emitNative(event: string, payload: unknown) {
      for (const listener of [...(listeners.get(event) ?? [])]) listener(payload);
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    callsOf: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    reset() {
      commands.clear();
      listeners.clear();
      calls.length = 0;
      fake.window.hide.mockReset().mockResolvedValue(undefined);
      fake.fetch.mockReset().mockRejectedValue(new TypeError("no service in this test"));
      fake.Store.load.mockReset().mockRejectedValue("no store in this test");
    },
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const handler = commands.get(cmd);
      return handler ? handler(args) : null;
    }),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => void set!.delete(handler);
    }),
    window: { hide: vi.fn<() => Promise<void>>() },
    fetch: vi.fn<(url: string, init?: unknown) => Promise<unknown>>(),
    Store: { load: vi.fn<(path: string, options?: unknown) => Promise<unknown>>() },
  };
  fake.reset();
  return fake;
}

export type FakePlatform = ReturnType<typeof makeFakePlatform>;

/** The module shape that `vi.mock("../platform", …)` returns. */
export function platformModule(fake: FakePlatform) {
  return {
    invoke: fake.invoke,
    listen: fake.listen,
    getCurrentWindow: () => fake.window,
    fetch: fake.fetch,
    Store: fake.Store,
    serviceOrigin: "https://service.test",
  };
}

/** A store file in memory; `fail` makes the named operations reject. */
export function memoryStore(initial: Record<string, unknown> = {}, fail: ("get" | "set" | "save")[] = []) {
  const values = new Map(Object.entries(initial));
  const saved = new Map(values);
  const guard = (op: "get" | "set" | "save") => {
    if (fail.includes(op)) throw new Error(`${op} failed`);
  };
  return {
    saved,
    get: vi.fn(async (key: string) => (guard("get"), values.get(key))),
    set: vi.fn(async (key: string, value: unknown) => (guard("set"), void values.set(key, value))),
    save: vi.fn(async () => {
      guard("save");
      saved.clear();
      for (const [k, v] of values) saved.set(k, v);
    }),
  };
}

/** An answer of the native HTTP client with a JSON (or raw text) body. */
export function jsonResponse(body: unknown, status = 200) {
  return {
    ok: status >= 200 && status <= 299,
    status,
    json: async () => (typeof body === "string" ? JSON.parse(body) : body),
  };
}
