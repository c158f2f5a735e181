import { fireEvent, render, screen, within } from "@testing-library/react";
import type { ComponentProps } from "react";

// Window operations fail here: a failure that escaped would fail the run as an unhandled rejection
// (plain functions, since a spy's own bookkeeping would handle the rejection).
const calls = vi.hoisted(() => [] as string[]);
vi.mock("../platform", () => {
  const failing = (name: string) => () => {
    calls.push(name);
    return Promise.reject(new Error("no window"));
  };
  const names = ["hide", "show", "close", "minimize", "toggleMaximize", "startDragging"];
  const win = Object.fromEntries(names.map((name) => [name, failing(name)]));
  return { getCurrentWindow: () => win };
});
const called = (name: string) => calls.filter((c) => c === name).length;

// A press that then moves with the button held, as a drag begins.
function pressAndMove(target: Element, init: MouseEventInit) {
  fireEvent.mouseDown(target, { clientX: 100, clientY: 10, ...init });
  fireEvent.mouseMove(target, { clientX: 120, clientY: 10, buttons: 1 });
  fireEvent.mouseUp(target, { clientX: 120, clientY: 10, button: init.button });
}

const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const WINDOWS = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36";
const LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15";
const LOWER_MAC = "Mozilla/5.0 (mac os) AppleWebKit/605.1.15";

type Props = Partial<ComponentProps<(typeof import("./WinHeader"))["WinHeader"]>>;

// The layout is fixed when the module loads, so each agent gets a fresh module.
async function renderHeader(agent: string, props: Props = {}) {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
  vi.resetModules();
  const { WinHeader } = await import("./WinHeader");
  const actions = (
    <>
      <span className="pill">更新</span>
      <button className="win-header__btn" aria-label="设置" />
    </>
  );
  render(<WinHeader title="Velmo" actions={actions} {...props} />);
  return document.querySelector("header")!;
}

const childClasses = (el: Element) => [...el.children].map((c) => c.getAttribute("class"));

beforeEach(() => {
  calls.length = 0;
});

describe("WinHeader layout", () => {
  it("draws traffic lights, title and actions for an agent containing Mac", async () => {
    const header = await renderHeader(MAC);
    expect(header).toHaveClass("win-header", "win-header--mac");
    expect(header).toHaveAttribute("data-velmo-drag-region");
    expect(childClasses(header)).toEqual(["win-header__traffic", "win-header__title", "win-header__actions"]);
    const lights = [...header.querySelector(".win-header__traffic")!.children];
    expect(lights.map((b) => [b.getAttribute("class"), b.getAttribute("aria-label"), b.childNodes.length])).toEqual([
      ["tl tl--close", "关闭", 0],
      ["tl tl--min", "最小化", 0],
      ["tl tl--max", "最大化", 0],
    ]);
    expect(within(header.querySelector(".win-header__actions")!).getByRole("button", { name: "设置" })).toBeInTheDocument();
  });

  it.each([WINDOWS, LINUX, LOWER_MAC])("draws title, actions and caption buttons for %s", async (agent) => {
    const header = await renderHeader(agent);
    expect(header).toHaveClass("win-header", "win-header--win");
    expect(childClasses(header)).toEqual(["win-header__title", "win-header__actions"]);
    const actions = header.querySelector(".win-header__actions")!;
    expect(childClasses(actions)).toEqual(["pill", "win-header__btn", "win-header__caption"]);
    const buttons = [...actions.querySelector(".win-header__caption")!.children];
    expect(buttons.map((b) => [b.getAttribute("class"), b.getAttribute("aria-label"), b.querySelector("svg")?.getAttribute("width")])).toEqual([
      ["win-header__ctl", "最小化", "16"],
      ["win-header__ctl", "最大化", "14"],
      ["win-header__ctl win-header__ctl--close", "关闭", "16"],
    ]);
  });
});

describe.each([
  ["mac", MAC],
  ["caption", LINUX],
])("WinHeader buttons (%s)", (_, agent) => {
  it("close calls onClose instead of hiding", async () => {
    const onClose = vi.fn();
    await renderHeader(agent, { onClose });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(called("hide")).toBe(0);
    expect(called("close")).toBe(0);
  });

  it("close without onClose hides the window", async () => {
    await renderHeader(agent);
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(called("hide")).toBe(1);
    expect(called("close")).toBe(0);
  });

  it("minimises and toggles maximise", async () => {
    await renderHeader(agent);
    fireEvent.click(screen.getByRole("button", { name: "最小化" }));
    fireEvent.click(screen.getByRole("button", { name: "最大化" }));
    expect(called("minimize")).toBe(1);
    expect(called("toggleMaximize")).toBe(1);
  });
});

describe("WinHeader dragging", () => {
  it.each([
    [MAC, ".win-header__title", 0, true],
    [MAC, "header", 0, true],
    [MAC, ".win-header__title", 2, false],
    [MAC, ".win-header__title", 1, false],
    [MAC, ".tl--close", 0, false],
    [MAC, ".win-header__btn", 0, false],
    [MAC, ".pill", 0, false],
    [LINUX, ".win-header__title", 0, true],
    [LINUX, "header", 0, true],
    [LINUX, "header", 2, false],
    [LINUX, ".win-header__ctl--close", 0, false],
    [LINUX, ".win-header__ctl svg", 0, false],
    [LINUX, ".pill", 0, false],
  ])("%s: a press on %s with button %i, then a move, drags: %s", async (agent, selector, button, drags) => {
    await renderHeader(agent);
    pressAndMove(document.querySelector(selector)!, { button, detail: 1 });
    expect(called("startDragging")).toBe(drags ? 1 : 0);
  });

  it("a press on the title released where it went down is a click, not a drag", async () => {
    await renderHeader(LINUX);
    const title = screen.getByText("Velmo");
    fireEvent.mouseDown(title, { button: 0, detail: 1, clientX: 100, clientY: 10 });
    fireEvent.mouseUp(title, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.mouseMove(title, { clientX: 140, clientY: 10, buttons: 0 });
    expect(called("startDragging")).toBe(0);
  });

  it("a double press on the bare header toggles maximise instead of dragging", async () => {
    const header = await renderHeader(LINUX);
    pressAndMove(header, { button: 0, detail: 1 });
    pressAndMove(header, { button: 0, detail: 2 });
    expect(called("startDragging")).toBe(1);
    expect(called("toggleMaximize")).toBe(1);
  });

  it("a double press on the title only drags", async () => {
    await renderHeader(LINUX);
    pressAndMove(screen.getByText("Velmo"), { button: 0, detail: 2 });
    expect(called("startDragging")).toBe(1);
    expect(called("toggleMaximize")).toBe(0);
  });

  it.each([
    [100, true],
    [104, false],
  ])("on macOS a double press released at x %i toggles maximise: %s", async (releaseX, toggles) => {
    const header = await renderHeader(MAC);
    fireEvent.mouseDown(header, { button: 0, detail: 2, clientX: 100, clientY: 20 });
    expect(called("toggleMaximize")).toBe(0);
    fireEvent.mouseUp(header, { button: 0, detail: 2, clientX: releaseX, clientY: 20 });
    expect(called("toggleMaximize")).toBe(toggles ? 1 : 0);
  });
});
