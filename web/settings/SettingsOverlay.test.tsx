import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";

// The native side of the page: the JSON store's "settings.json" and the program's commands.
const native = vi.hoisted(() => {
  type Handler = (args: Record<string, unknown>) => unknown;
  return {
    /** The file's contents as saved; null: the store cannot be opened. */
    file: {} as Record<string, unknown> | null,
    saveFails: false,
    calls: [] as [string, unknown][],
    handlers: {} as Record<string, Handler>,
  };
});
vi.mock("../platform", () => {
  let unsaved: Record<string, unknown> = {};
  return {
    loadStore: async (path: string, options: unknown) => {
      native.calls.push(["store|load", { path, options }]);
      if (native.file === null) throw "cannot open settings.json";
      unsaved = { ...native.file };
      return {
        get: async (key: string) => unsaved[key],
        set: async (key: string, value: unknown) => {
          native.calls.push(["store|set", { [key]: value }]);
          unsaved[key] = value;
        },
        save: async () => {
          native.calls.push(["store|save", {}]);
          if (native.saveFails) throw "cannot write settings.json";
          native.file = { ...unsaved };
        },
      };
    },
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      native.calls.push([cmd, args]);
      const handler = native.handlers[cmd];
      if (!handler) throw `no handler for ${cmd}`;
      return handler(args);
    },
  };
});

const commandCalls = (cmd: string) => native.calls.filter(([name]) => name === cmd).map(([, args]) => args);
const pushes = () => commandCalls("set_app_settings").map((args) => (args as { settings: unknown }).settings);
const storeWrites = () => native.calls.filter(([name]) => name.startsWith("store|set") || name === "store|save");

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let loginItem: boolean;

// Each test imports the page afresh; the first import transforms it, which can take a while.
beforeAll(() => Promise.all([import("./SettingsOverlay"), import("../shell/OverlayProvider")]), 60000);

beforeEach(() => {
  vi.resetModules(); // a fresh page: its one opening of the store included
  native.file = {};
  native.saveFails = false;
  native.calls.length = 0;
  loginItem = false;
  native.handlers = {
    set_app_settings: () => null,
    is_autostart_enabled: () => loginItem,
    set_autostart_enabled: ({ enabled }) => {
      loginItem = enabled as boolean;
      return null;
    },
    get_app_version: () => "1.0.0",
    select_download_dir: () => null,
  };
});

// The panel page with its gear button, as the overlay is reached in the program.
async function openSettings() {
  const { OverlayProvider } = await import("../shell/OverlayProvider");
  const { useOverlay } = await import("../shell/useOverlay");
  const { SettingsOverlay } = await import("./SettingsOverlay");
  function Page() {
    const { open, overlay } = useOverlay();
    return (
      <button onClick={() => open("settings")} data-overlay={overlay}>
        设置
      </button>
    );
  }
  render(
    <OverlayProvider overlays={{ settings: SettingsOverlay }}>
      <Page />
    </OverlayProvider>,
  );
  // Inside act, so that answers already at hand land before the test looks.
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "设置" })));
  return screen.getByText("按自己的工作节奏调整桌面端行为").closest(".overlay-card") as HTMLElement;
}

const listening = () => screen.getByRole<HTMLInputElement>("checkbox", { name: "剪贴板监听" });
const notice = () => screen.getByRole<HTMLInputElement>("checkbox", { name: "检测提醒" });
const autostart = () => screen.getByRole<HTMLInputElement>("checkbox", { name: "开机自启" });
const loaded = () => waitFor(() => expect(listening()).toBeEnabled());
const folderText = () => screen.getByText("文件保存目录").nextElementSibling?.textContent;

it("shows the stored settings and start at login as the login item reports it", async () => {
  native.file = { clipboardListening: false, floatNotify: true, autostart: false, downloadDir: "/srv/out" };
  loginItem = true;
  const card = await openSettings();
  await loaded();
  expect(card).toHaveClass("settings-modal");
  expect(listening()).not.toBeChecked();
  expect(notice()).toBeChecked();
  expect(notice()).toBeDisabled();
  expect(autostart()).toBeChecked();
  expect(folderText()).toBe("/srv/out");
  expect(screen.getByRole("button", { name: "恢复默认" })).toBeEnabled();
  expect(pushes()).toEqual([{ clipboardListening: false, floatNotify: true }]);
  expect(native.file.autostart).toBe(false); // the login item's answer is not written back
});

it("writes nothing on a first start without a settings file", async () => {
  loginItem = true;
  await openSettings();
  await loaded();
  expect([listening().checked, notice().checked, autostart().checked]).toEqual([true, true, true]);
  expect(folderText()).toBe("默认下载目录");
  expect(screen.queryByRole("button", { name: "恢复默认" })).toBeNull();
  expect(commandCalls("store|load")).toEqual([
    { path: "settings.json", options: { autoSave: false, defaults: { clipboardListening: true, floatNotify: true, autostart: false, downloadDir: null } } },
  ]);
  expect(storeWrites()).toEqual([]);
  expect(pushes()).toEqual([{ clipboardListening: true, floatNotify: true }]);
});

it("disables every control while loading; the card still closes", async () => {
  const answer = deferred<boolean>();
  native.handlers.is_autostart_enabled = () => answer.promise;
  await openSettings();
  for (const control of [listening(), notice(), autostart(), screen.getByRole("button", { name: "选择目录" })])
    expect(control).toBeDisabled();
  expect(pushes()).toEqual([]);
  await act(async () => answer.resolve(false));
  await loaded();
  expect(pushes()).toHaveLength(1);
  fireEvent.click(screen.getByRole("button", { name: "关闭" }));
  expect(screen.queryByText("设置", { selector: "h2" })).toBeNull();
});

it("shows the stored start at login when the login item cannot tell", async () => {
  native.file = { autostart: true };
  native.handlers.is_autostart_enabled = () => Promise.reject("no login items here");
  await openSettings();
  await loaded();
  expect(autostart()).toBeChecked();
});

it("shows the defaults and pushes nothing when the store cannot be opened", async () => {
  native.file = null;
  await openSettings();
  await loaded();
  expect([listening().checked, notice().checked, autostart().checked]).toEqual([true, true, false]);
  expect(pushes()).toEqual([]);
  expect(commandCalls("is_autostart_enabled")).toEqual([]);
});

it.each<[string, () => void, boolean]>([
  ["a store that cannot be opened says so at once", () => (native.file = null), true],
  ["a store that cannot save says so after the first change", () => (native.saveFails = true), false],
])("%s, in one line", async (_, arrange, atOnce) => {
  arrange();
  await openSettings();
  await loaded();
  expect(screen.queryAllByRole("alert")).toHaveLength(atOnce ? 1 : 0);
  await userEvent.click(screen.getByText("剪贴板监听"));
  await userEvent.click(screen.getByText("剪贴板监听"));
  await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("设置文件无法读写，更改不会被保存"));
  expect(screen.getAllByRole("alert")).toHaveLength(1);
  expect(listening()).toBeChecked();
});

it("writes and pushes each clipboard switch, keeping the notice's value while listening is off", async () => {
  native.file = { floatNotify: false };
  await openSettings();
  await loaded();
  native.calls.length = 0;
  await userEvent.click(screen.getByText("剪贴板监听"));
  expect(listening()).not.toBeChecked();
  expect(notice()).toBeDisabled();
  expect(notice()).not.toBeChecked();
  await userEvent.click(screen.getByText("剪贴板监听"));
  await userEvent.click(screen.getByText("检测提醒"));
  await waitFor(() => expect(native.file).toEqual({ floatNotify: true, clipboardListening: true }));
  expect(pushes()).toEqual([
    { clipboardListening: false, floatNotify: false },
    { clipboardListening: true, floatNotify: false },
    { clipboardListening: true, floatNotify: true },
  ]);
  expect(screen.queryByRole("alert")).toBeNull();
});

it("changes the login item first and stores start at login only when that worked", async () => {
  await openSettings();
  await loaded();
  await userEvent.click(screen.getByText("开机自启"));
  await waitFor(() => expect(native.file).toEqual({ autostart: true }));
  expect(loginItem).toBe(true);

  native.handlers.set_autostart_enabled = () => Promise.reject("Permission denied");
  await userEvent.click(screen.getByText("开机自启"));
  expect(autostart()).not.toBeChecked();
  await waitFor(() => expect(commandCalls("set_autostart_enabled")).toHaveLength(2));
  expect(native.file).toEqual({ autostart: true });
  expect(commandCalls("set_autostart_enabled")).toEqual([{ enabled: true }, { enabled: false }]);
});

it("picks a folder from the current one, keeps it on cancel and goes back to the default", async () => {
  const dialog = vi.fn<(args: Record<string, unknown>) => string | null>(() => "/home/u/导出");
  native.handlers.select_download_dir = dialog;
  await openSettings();
  await loaded();
  await userEvent.click(screen.getByRole("button", { name: "选择目录" }));
  await waitFor(() => expect(folderText()).toBe("/home/u/导出"));
  expect(native.file).toEqual({ downloadDir: "/home/u/导出" });

  dialog.mockReturnValue(null);
  await userEvent.click(screen.getByRole("button", { name: "选择目录" }));
  expect(dialog.mock.calls.map(([args]) => args)).toEqual([{ currentDir: null }, { currentDir: "/home/u/导出" }]);
  expect(folderText()).toBe("/home/u/导出");

  await userEvent.click(screen.getByRole("button", { name: "恢复默认" }));
  expect(folderText()).toBe("默认下载目录");
  expect(screen.queryByRole("button", { name: "恢复默认" })).toBeNull();
  await waitFor(() => expect(native.file).toEqual({ downloadDir: null }));
});

it("treats a stored folder of only spaces as the default", async () => {
  native.file = { downloadDir: "   " };
  await openSettings();
  await loaded();
  expect(folderText()).toBe("默认下载目录");
  expect(screen.queryByRole("button", { name: "恢复默认" })).toBeNull();
});

it.each([
  ["the version once it is known", () => "1.0.0", "v1.0.0"],
  ["a dash when the version cannot be asked", () => Promise.reject("gone"), "—"],
])("shows %s", async (_case, handler, text) => {
  const answer = deferred<void>();
  native.handlers.get_app_version = async () => {
    await answer.promise;
    return handler();
  };
  await openSettings();
  const value = () => screen.getByText("应用版本").closest(".settings-row")!.querySelector(".settings-row__value")!;
  expect(value()).toHaveTextContent("—");
  await act(async () => answer.resolve());
  await waitFor(() => expect(value()).toHaveTextContent(text));
});

it("loads and pushes again at every opening", async () => {
  await openSettings();
  await loaded();
  await userEvent.keyboard("{Escape}");
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "设置" })));
  await loaded();
  expect(pushes()).toHaveLength(2);
  expect(commandCalls("is_autostart_enabled")).toHaveLength(2);
});

it("closes on Escape while a switch has the focus", async () => {
  await openSettings();
  await loaded();
  listening().focus();
  await userEvent.keyboard("{Escape}");
  expect(screen.queryByRole("checkbox", { name: "剪贴板监听" })).toBeNull();
});
