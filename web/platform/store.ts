// The JSON store: key-value files in the program's data folder ("settings.json"), written as JSON
// indented by two spaces, and only by `save` unless the store was loaded with `autoSave`.
import { invokeRaw } from "./bridge";

export interface StoreOptions {
  /** Values of keys the file does not hold; `reset` returns to them. */
  defaults?: Record<string, unknown>;
  /** Save after each change: `true` (100 ms after the last one) or a delay in milliseconds. Off by default. */
  autoSave?: boolean | number;
}

export class Store {
  readonly path: string;
  readonly #rid: number;

  private constructor(path: string, rid: number) {
    this.path = path;
    this.#rid = rid;
  }

  /** Opens the store of a file name; a store already open is shared, with the options it was opened with. */
  static async load(path: string, options: StoreOptions = {}): Promise<Store> {
    const rid = await invokeRaw<number>("store|load", { path, options });
    return new Store(path, rid);
  }

  /** The store of a file name when it is already open. */
  static async get(path: string): Promise<Store | null> {
    const rid = await invokeRaw<number | null>("store|get_store", { path });
    return rid == null ? null : new Store(path, rid);
  }

  #call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    return invokeRaw<T>(`store|${name}`, { rid: this.#rid, ...args });
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    const { exists, value } = await this.#call<{ exists: boolean; value: unknown }>("get", { key });
    return exists ? (value as T) : undefined;
  }
  set(key: string, value: unknown): Promise<void> {
    return this.#call("set", { key, value: value === undefined ? null : value });
  }
  has(key: string): Promise<boolean> {
    return this.#call("has", { key });
  }
  /** Removes a key; true when it was there. */
  delete(key: string): Promise<boolean> {
    return this.#call("delete", { key });
  }
  clear(): Promise<void> {
    return this.#call("clear");
  }
  reset(): Promise<void> {
    return this.#call("reset");
  }
  keys(): Promise<string[]> {
    return this.#call("keys");
  }
  values<T = unknown>(): Promise<T[]> {
    return this.#call("values");
  }
  entries<T = unknown>(): Promise<[string, T][]> {
    return this.#call("entries");
  }
  length(): Promise<number> {
    return this.#call("length");
  }
  /** Reads the file again, dropping unsaved changes. */
  reload(): Promise<void> {
    return this.#call("reload");
  }
  save(): Promise<void> {
    return this.#call("save");
  }
}

export function loadStore(path: string, options?: StoreOptions): Promise<Store> {
  return Store.load(path, options);
}
