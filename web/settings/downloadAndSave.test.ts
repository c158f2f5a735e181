const native = vi.hoisted(() => ({
  responses: new Map<string, { status: number; body: Uint8Array }>(),
  stored: new Map<string, unknown>(),
  storeFails: false,
  saveError: undefined as string | undefined,
  requests: [] as { url: string; init: unknown }[],
  saves: [] as { fileName: string; bytes: Uint8Array; downloadDir: string | null }[],
}));
vi.mock("../platform", () => ({
  fetch: async (url: string, init: unknown) => {
    native.requests.push({ url, init });
    const answer = native.responses.get(url);
    if (!answer) throw new TypeError(`url not allowed on the configured scope: ${url}`);
    return { ok: answer.status >= 200 && answer.status <= 299, status: answer.status, bytes: async () => answer.body };
  },
  loadStore: async () => {
    if (native.storeFails) throw "store unreadable";
    return { get: async (key: string) => native.stored.get(key) };
  },
  saveDownloadedFile: async (args: { fileName: string; bytes: Uint8Array; downloadDir: string | null }) => {
    if (native.saveError) throw native.saveError;
    native.saves.push(args);
    return { fileName: args.fileName, path: `${args.downloadDir ?? "/home/u/Downloads"}/${args.fileName}` };
  },
}));
import { downloadAndSave } from "./downloadAndSave";

const url = "https://127.0.0.2:47443/files/3fa9/%E5%91%A8%E6%8A%A5.docx";
const bytes = new Uint8Array([0x50, 0x4b, 3, 4, 0, 255]);

beforeEach(() => {
  native.responses.clear();
  native.stored.clear();
  native.storeFails = false;
  native.saveError = undefined;
  native.requests.length = 0;
  native.saves.length = 0;
  native.responses.set(url, { status: 200, body: bytes });
});

it("fetches without credentials and saves the bytes under the URL's name", async () => {
  native.stored.set("downloadDir", "/srv/out");
  await expect(downloadAndSave(url, "word")).resolves.toEqual({ fileName: "周报.docx", path: "/srv/out/周报.docx" });
  expect(native.requests).toEqual([{ url, init: { method: "GET" } }]);
  expect(native.saves).toEqual([{ fileName: "周报.docx", bytes, downloadDir: "/srv/out" }]);
});

it.each([
  ["no folder stored", undefined, null],
  ["a null folder", null, null],
  ["a folder of only spaces", "   ", null],
  ["a folder that is not text", 42, null],
  ["a folder with a leading space", " /srv/out", " /srv/out"],
])("saves with %s as the folder %s", async (_case, stored, folder) => {
  if (stored !== undefined) native.stored.set("downloadDir", stored);
  await downloadAndSave(url, "word");
  expect(native.saves[0].downloadDir).toBe(folder);
});

it("saves into the download folder when the settings cannot be read", async () => {
  native.storeFails = true;
  await downloadAndSave(url, "word");
  expect(native.saves[0].downloadDir).toBeNull();
});

it.each([404, 500, 302, 199])("fails with 下载失败 on status %i and saves nothing", async (status) => {
  native.responses.set(url, { status, body: new Uint8Array([1]) });
  await expect(downloadAndSave(url, "word")).rejects.toThrow(new Error("下载失败"));
  expect(native.saves).toEqual([]);
});

it("passes on the HTTP client's refusal and the save's error", async () => {
  await expect(downloadAndSave("https://elsewhere.example/a.pdf", "pdf")).rejects.toThrow(/not allowed/);
  native.saveError = "Permission denied";
  await expect(downloadAndSave(url, "word")).rejects.toBe("Permission denied");
});
