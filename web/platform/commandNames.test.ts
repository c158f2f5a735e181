// Every platform command the wrappers call is one the built-in access policy allows.
const called = vi.hoisted(() => new Set<string>());
vi.mock("./bridge", () => ({
  invokeRaw: async (cmd: string) => {
    called.add(cmd);
    if (cmd === "http|fetch") return 1;
    if (cmd === "http|fetch_send") return { rid: 1, status: 200, statusText: "", url: "", redirected: false, headers: [] };
    if (cmd === "http|fetch_read_body") return { body: "" };
    if (cmd === "store|load") return 1;
    if (cmd === "store|get") return { exists: false, value: null };
    return null;
  },
  addEventListenerFor: () => () => undefined,
  listenerCount: () => 0,
}));
import * as platform from "./index";

type Manifest = { identifier: string; family?: string; commands: string[]; default?: { permissions: string[] } };

// The allowed commands as the capability grants them (sets expanded, "allow-x" to "family|x").
function allowedCommands(): Set<string> {
  const files = import.meta.glob<unknown>("../../config/*/*.json", { eager: true, import: "default" });
  const inFolder = (folder: string) =>
    Object.entries(files)
      .filter(([path]) => path.includes(`/config/${folder}/`))
      .map(([, value]) => value);
  const manifests = [...inFolder("permissions"), ...inFolder("program-permissions")] as Manifest[];
  const [capability] = inFolder("capabilities") as { permissions: (string | { identifier: string })[] }[];
  const allowed = new Set<string>();
  const expand = (reference: string, owner?: Manifest): void => {
    const id = reference.includes(":") ? reference : `${owner!.identifier}:${reference}`;
    const at = id.lastIndexOf(":");
    const manifest = manifests.find((m) => m.identifier === id.slice(0, at))!;
    const permission = id.slice(at + 1);
    if (permission === "default") return manifest.default!.permissions.forEach((p) => expand(p, manifest));
    const command = manifest.commands.find((c) => `allow-${c.replaceAll("_", "-")}` === permission);
    if (command) allowed.add(`${manifest.family}|${command}`);
  };
  for (const entry of capability.permissions) expand(typeof entry === "string" ? entry : entry.identifier);
  return allowed;
}

it("calls only commands the access policy allows", async () => {
  const allowed = allowedCommands();
  expect(allowed.size).toBe(127 + 3);

  const response = await platform.fetch("https://s.example/");
  await response.text();
  await platform.fetch("https://s.example/", { signal: AbortSignal.abort() }).catch(() => undefined);
  const store = await platform.Store.load("x.json");
  await Promise.all([
    store.get("k"), store.set("k", 1), store.has("k"), store.delete("k"), store.clear(), store.reset(),
    store.keys(), store.values(), store.entries(), store.length(), store.reload(), store.save(),
    platform.Store.get("x.json"),
  ]);
  await platform.openUrl("https://s.example/");
  await Promise.all([platform.readCredential("access_token"), platform.writeCredential("refresh_token", "r"), platform.deleteCredential("access_token")]);
  const queries = platform.getWindowQueries() as unknown as Record<string, (...a: number[]) => Promise<unknown>>;
  await Promise.all(Object.values(queries).map((query) => query(1, 2)));
  const win = platform.getCurrentWindow() as unknown as Record<string, () => Promise<unknown>>;
  await Promise.all(Object.values(win).map((op) => op()));
  await platform.createWindow({ label: "main" });
  await platform.emit("auth-changed", { token: "" });
  await platform.emitTo("float-notify", "x");
  (await platform.listen("auth-changed", () => undefined))();

  const platformCalls = [...called].filter((cmd) => cmd.includes("|"));
  expect(platformCalls.length).toBeGreaterThan(60);
  expect(platformCalls.filter((cmd) => !allowed.has(cmd))).toEqual([]);
});
