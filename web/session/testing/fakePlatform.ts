// A stand-in of `web/platform` for the session's unit tests: a scripted service, a credential
// store, JSON store files and the event bus, all in memory. Use it with
//   vi.mock("../platform", async () => (await import("./testing/fakePlatform")).platformModule);
import type { HttpRequestInit } from "../../platform";

export type SentRequest = { method: string; url: string; path: string; headers: Record<string, string>; body: unknown };
export type Answer = { status: number; body?: unknown; raw?: string };
type Route = (request: SentRequest) => Answer | Promise<Answer>;

export const serviceOrigin = "https://service.test";

class FakeResponse {
  readonly ok: boolean;
  constructor(
    readonly status: number,
    private readonly bodyText: string,
  ) {
    this.ok = status >= 200 && status <= 299;
  }
  async text() {
    return this.bodyText;
  }
  async json() {
    return JSON.parse(this.bodyText);
  }
  async bytes() {
    return new TextEncoder().encode(this.bodyText);
  }
}

function headerRecord(init: HeadersInit | undefined): Record<string, string> {
  return Object.fromEntries(new Headers(init ?? {}).entries());
}

// Kept on the global object so that a test's fresh page (vi.resetModules) meets the same state.
const fakeState = {
  requests: [] as SentRequest[],
  routes: new Map<string, Route>(),
  /** Requests to a path listed here fail in the HTTP client. */
  networkDown: new Set<string>(),
  keyring: new Map<string, string>(),
  keyringFails: { read: false, write: false, delete: false },
  /** While set, credential reads wait for it: a credential store that does not answer. */
  keyringGate: null as Promise<void> | null,
  files: new Map<string, Map<string, unknown>>(),
  /** What each file held at its last save. */
  saved: new Map<string, Record<string, unknown>>(),
  storeFails: { load: false, save: false },
  /** Delay of every store call, in ms. */
  storeDelay: 0,
  emitted: [] as { event: string; payload: unknown }[],
  listeners: new Map<string, Set<(payload: unknown) => void>>(),
  commands: new Map<string, (args: Record<string, unknown>) => unknown>(),

  /** Bumped by `reset`, so that a broadcast of an earlier test never reaches a later one. */
  generation: 0,

  reset() {
    this.generation++;
    this.requests.length = 0;
    this.routes.clear();
    this.networkDown.clear();
    this.keyring.clear();
    this.keyringFails = { read: false, write: false, delete: false };
    this.keyringGate = null;
    this.files.clear();
    this.saved.clear();
    this.storeFails = { load: false, save: false };
    this.storeDelay = 0;
    this.emitted.length = 0;
    this.listeners.clear();
    this.commands.clear();
    this.commands.set("get_app_version", () => "1.0.0");
  },
  /** Answers requests to `path` (without query; "METHOD path" for one method). */
  route(path: string, route: Route | Answer) {
    this.routes.set(path, typeof route === "function" ? route : () => route);
  },
  file(path: string) {
    let file = this.files.get(path);
    if (!file) this.files.set(path, (file = new Map()));
    return file;
  },
  sent(path: string) {
    return this.requests.filter((r) => r.path === path);
  },
  /** Delivers an event to this page's listeners, as the native bus does. */
  deliver(event: string, payload: unknown) {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  },
};
type FakeState = typeof fakeState;
const holder = globalThis as { __velmoFakePlatform?: FakeState };
export const fake: FakeState = (holder.__velmoFakePlatform ??= fakeState);
if (fake === fakeState) fake.reset();

const storeWait = () => (fake.storeDelay ? new Promise((r) => setTimeout(r, fake.storeDelay)) : Promise.resolve());

async function fetch(input: string | URL, init: HttpRequestInit = {}) {
  const url = new URL(String(input));
  const method = init.method ?? "GET";
  const text = typeof init.body === "string" ? init.body : undefined;
  const request: SentRequest = {
    method,
    url: url.href,
    path: url.pathname,
    headers: headerRecord(init.headers),
    body: text === undefined ? undefined : JSON.parse(text),
  };
  fake.requests.push(request);
  await Promise.resolve();
  if (fake.networkDown.has(url.pathname)) throw new TypeError(`network down: ${url.href}`);
  const route = fake.routes.get(`${method} ${url.pathname}`) ?? fake.routes.get(url.pathname);
  if (!route) return new FakeResponse(404, "");
  const answer = await route(request);
  return new FakeResponse(answer.status, answer.raw ?? (answer.body === undefined ? "" : JSON.stringify(answer.body)));
}

class Store {
  private constructor(readonly path: string) {}
  static async load(path: string) {
    await storeWait();
    if (fake.storeFails.load) throw "store: cannot open";
    return new Store(path);
  }
  async get(key: string) {
    await storeWait();
    return fake.file(this.path).get(key);
  }
  async set(key: string, value: unknown) {
    await storeWait();
    fake.file(this.path).set(key, value);
  }
  async delete(key: string) {
    await storeWait();
    return fake.file(this.path).delete(key);
  }
  async save() {
    await storeWait();
    if (fake.storeFails.save) throw "store: cannot save";
    fake.saved.set(this.path, Object.fromEntries(fake.file(this.path)));
  }
}

export const platformModule = {
  serviceOrigin,
  fileHosts: ["https://files1.test", "https://files2.test"],
  fetch,
  Store,
  loadStore: (path: string) => Store.load(path),
  async readCredential(name: string) {
    await Promise.resolve();
    if (fake.keyringGate) await fake.keyringGate;
    if (fake.keyringFails.read) throw "credential store: cannot read";
    return fake.keyring.get(name) ?? null;
  },
  async writeCredential(name: string, value: string) {
    await Promise.resolve();
    if (fake.keyringFails.write) throw "credential store: cannot write";
    fake.keyring.set(name, value);
  },
  async deleteCredential(name: string) {
    await Promise.resolve();
    if (fake.keyringFails.delete) throw "credential store: cannot delete";
    fake.keyring.delete(name);
  },
  async emit(event: string, payload?: unknown) {
    fake.emitted.push({ event, payload });
    // The sending window hears its own broadcast, a little later.
    const generation = fake.generation;
    setTimeout(() => generation === fake.generation && fake.deliver(event, payload), 0);
  },
  async listen(event: string, handler: (payload: unknown) => void) {
    let set = fake.listeners.get(event);
    if (!set) fake.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set!.delete(handler);
  },
  async invoke(cmd: string, args: Record<string, unknown> = {}) {
    const command = fake.commands.get(cmd);
    if (!command) throw `unknown command ${cmd}`;
    return command(args);
  },
  openUrl: async () => undefined,
};
