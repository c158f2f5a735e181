const native = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  values: new Map<string, unknown>(),
}));
vi.mock("./bridge", () => ({
  invokeRaw: async (cmd: string, args: Record<string, unknown> = {}) => {
    native.calls.push({ cmd, args });
    const key = args.key as string;
    switch (cmd) {
      case "store|load":
        return 3;
      case "store|get_store":
        return args.path === "settings.json" ? 3 : null;
      case "store|get":
        return { exists: native.values.has(key), value: native.values.get(key) ?? null };
      case "store|set":
        native.values.set(key, args.value);
        return null;
      case "store|delete":
        return native.values.delete(key);
      default:
        return null;
    }
  },
}));
import { Store, loadStore } from "./store";

beforeEach(() => {
  native.calls.length = 0;
  native.values.clear();
});

it("loads a store with its options and addresses it by its rid", async () => {
  const defaults = { clipboardListening: true, downloadDir: null };
  const store = await Store.load("settings.json", { defaults, autoSave: false });
  expect(native.calls[0]).toEqual({ cmd: "store|load", args: { path: "settings.json", options: { defaults, autoSave: false } } });
  await store.set("floatNotify", false);
  await store.save();
  expect(native.calls.slice(1)).toEqual([
    { cmd: "store|set", args: { rid: 3, key: "floatNotify", value: false } },
    { cmd: "store|save", args: { rid: 3 } },
  ]);
  expect((await loadStore("track.json")).path).toBe("track.json");
});

it("tells a missing key from a stored null", async () => {
  const store = await Store.load("auth.json");
  expect(await store.get("device_id")).toBeUndefined();
  await store.set("device_id", null);
  expect(await store.get("device_id")).toBeNull();
  await store.set("token", undefined);
  expect(native.values.get("token")).toBeNull();
  expect(await store.delete("token")).toBe(true);
  expect(await store.delete("token")).toBe(false);
});

it("finds a store only when it is open", async () => {
  expect(await Store.get("settings.json")).toBeInstanceOf(Store);
  expect(await Store.get("other.json")).toBeNull();
});
