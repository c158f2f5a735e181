import { act, fireEvent, render, screen } from "@testing-library/react";
import { UpdateErrorLine, UpdatePill } from ".";

type Deferred<T> = { promise: Promise<T>; resolve: (value: T) => void; reject: (error: unknown) => void };
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const bridge = vi.hoisted(() => ({
  handlers: new Map<string, (payload: unknown) => void>(),
  listenResult: null as null | Promise<() => void>,
  unlistened: 0,
  pending: null as null | Promise<unknown>,
  installs: [] as { resolve: (v: null) => void; reject: (e: unknown) => void }[],
}));
vi.mock("../platform", () => ({
  listen: (event: string, handler: (payload: unknown) => void) => {
    const remove = () => {
      bridge.unlistened += 1;
      bridge.handlers.delete(event);
    };
    bridge.handlers.set(event, handler);
    return bridge.listenResult ? bridge.listenResult.then(() => remove) : Promise.resolve(remove);
  },
  invoke: (cmd: string) => {
    if (cmd === "get_pending_update") return bridge.pending ?? Promise.resolve(null);
    if (cmd === "install_update") return new Promise((resolve, reject) => bridge.installs.push({ resolve, reject }));
    return Promise.reject(new Error(`unexpected ${cmd}`));
  },
}));
const track = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock("../session/usageEvents", () => ({ track }));

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const announce = (version: string) => act(() => bridge.handlers.get("update-available")!(version));
const pill = () => screen.queryByRole("button");
const errorLine = () => document.querySelector(".cv-update-error");

async function renderPanelParts() {
  const view = render(
    <>
      <UpdatePill />
      <UpdateErrorLine />
    </>,
  );
  await flush();
  return view;
}

beforeEach(() => {
  bridge.handlers.clear();
  bridge.listenResult = null;
  bridge.unlistened = 0;
  bridge.pending = null;
  bridge.installs = [];
  track.mockClear();
});

describe("showing the pill", () => {
  it("shows a release found before the page subscribed, from the pending version alone", async () => {
    bridge.pending = Promise.resolve("1.2.0");
    await renderPanelParts();
    expect(pill()).toHaveTextContent("新版本");
    expect(pill()).toHaveClass("cv-update-pill");
    expect(pill()).not.toHaveClass("cv-update-pill--installing");
    expect(pill()).toHaveAttribute("title", "发现新版本 v1.2.0，点击更新");
    expect(pill()).toHaveAttribute("aria-label", "发现新版本 v1.2.0，点击更新");
    expect(pill()!.querySelector("svg")).toHaveAttribute("width", "12");
  });

  it.each([
    ["nothing pending", () => Promise.resolve(null)],
    ["an empty text", () => Promise.resolve("")],
    ["a failing command", () => Promise.reject(new Error("bridge down"))],
  ])("shows nothing for %s", async (_, answer) => {
    bridge.pending = answer();
    await renderPanelParts();
    expect(pill()).toBeNull();
    await announce("1.3.0");
    expect(pill()).toHaveAttribute("title", "发现新版本 v1.3.0，点击更新");
  });

  it("keeps a version that an event brought before the pending answer arrived", async () => {
    const pending = deferred<unknown>();
    bridge.pending = pending.promise;
    await renderPanelParts();
    await announce("1.3.0");
    pending.resolve("1.2.0");
    await flush();
    expect(pill()).toHaveAttribute("title", "发现新版本 v1.3.0，点击更新");
  });

  it("replaces the version and clears the error with every event", async () => {
    await renderPanelParts();
    await announce("1.2.0");
    fireEvent.click(pill()!);
    await act(async () => bridge.installs[0].reject("Download request failed with status: 404"));
    expect(errorLine()).toHaveTextContent("更新下载失败，请稍后重试");
    await announce("1.2.1");
    expect(errorLine()).toBeNull();
    expect(pill()).toHaveAttribute("title", "发现新版本 v1.2.1，点击更新");
  });
});

describe("installing", () => {
  it("installs once however often it is clicked, and reports the install", async () => {
    bridge.pending = Promise.resolve("1.2.0");
    await renderPanelParts();
    fireEvent.click(pill()!);
    fireEvent.click(pill()!);
    expect(pill()).toHaveTextContent("更新中");
    expect(pill()).toHaveClass("cv-update-pill", "cv-update-pill--installing");
    expect(pill()).toBeDisabled();
    expect(pill()).toHaveAttribute("title", "发现新版本 v1.2.0，点击更新");
    expect(bridge.installs).toHaveLength(1);
    expect(track).toHaveBeenCalledTimes(1);
    expect(track).toHaveBeenCalledWith("desktop_update_install", { version: "1.2.0" });
  });

  it("shows the fixed message after any failure, lets the user try again, and clears it on the click", async () => {
    bridge.pending = Promise.resolve("1.2.0");
    await renderPanelParts();
    fireEvent.click(pill()!);
    await act(async () => bridge.installs[0].reject("the update was signed with another key"));
    expect(errorLine()).toHaveTextContent(/^更新下载失败，请稍后重试$/);
    expect(pill()).toHaveTextContent("新版本");
    expect(pill()).toBeEnabled();
    fireEvent.click(pill()!);
    expect(errorLine()).toBeNull();
    expect(bridge.installs).toHaveLength(2);
  });

  it.each([
    ["程序所在的文件夹不可写: /usr/bin", "程序所在的文件夹不可写，无法安装更新"],
    ["程序所在的文件夹不可写: /", "程序所在的文件夹不可写，无法安装更新"],
    ["the administrator's install failed: No space left on device", "更新下载失败，请稍后重试"],
    ["cannot write the update into /opt: 程序所在的文件夹不可写: /opt", "更新下载失败，请稍后重试"],
    [new Error("程序所在的文件夹不可写: /usr/bin"), "更新下载失败，请稍后重试"],
  ])("after the rejection %j the error line reads %s", async (reason, line) => {
    bridge.pending = Promise.resolve("1.2.0");
    await renderPanelParts();
    fireEvent.click(pill()!);
    await act(async () => bridge.installs[0].reject(reason));
    expect(errorLine()).toHaveTextContent(new RegExp(`^${line}$`));
    expect(pill()).toBeEnabled();
  });

  it("stays busy when a release is announced during the installation, and offers it after a failure", async () => {
    bridge.pending = Promise.resolve("1.2.0");
    await renderPanelParts();
    fireEvent.click(pill()!);
    await announce("1.3.0");
    expect(pill()).toBeDisabled();
    expect(pill()).toHaveTextContent("更新中");
    await act(async () => bridge.installs[0].reject("当前已是最新版本"));
    expect(pill()).toBeEnabled();
    expect(pill()).toHaveAttribute("title", "发现新版本 v1.3.0，点击更新");
    expect(errorLine()).toHaveTextContent("更新下载失败，请稍后重试");
  });
});

describe("subscription", () => {
  it("is removed when the panel unmounts", async () => {
    const view = await renderPanelParts();
    view.unmount();
    expect(bridge.unlistened).toBe(1);
  });

  it("is removed once confirmed when the panel unmounted before", async () => {
    const confirmed = deferred<void>();
    bridge.listenResult = confirmed.promise.then(() => () => undefined);
    const view = render(<UpdatePill />);
    view.unmount();
    expect(bridge.unlistened).toBe(0);
    await act(async () => confirmed.resolve());
    expect(bridge.unlistened).toBe(1);
  });
});
