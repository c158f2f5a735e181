import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import type { OverlayContextValue } from "./OverlayContext";
import { OverlayProvider, type OverlayTable } from "./OverlayProvider";
import { useOverlay } from "./useOverlay";

// Every render of an overlay, with the data it saw.
const renders: { name: string; openData: unknown }[] = [];

function TestOverlay({ name }: { name: string }) {
  const { openData } = useOverlay();
  const [count, setCount] = useState(0);
  renders.push({ name, openData });
  return (
    <section aria-label="overlay">
      <span>
        {name} {count}
      </span>
      <button onClick={() => setCount((n) => n + 1)}>count</button>
    </section>
  );
}

// No "account" entry: a key missing from the table shows nothing.
const table: OverlayTable = {
  login: () => <TestOverlay name="login" />,
  settings: () => <TestOverlay name="settings" />,
  templateEditor: () => <TestOverlay name="templateEditor" />,
};

let ctx: OverlayContextValue;
function Page() {
  ctx = useOverlay();
  return <p>page</p>;
}

const setup = () => render(<OverlayProvider overlays={table}><Page /></OverlayProvider>);
const shown = () => screen.queryByRole("region", { name: "overlay" })?.querySelector("span")?.textContent ?? null;
const count = () => fireEvent.click(screen.getByRole("button", { name: "count" }));

beforeEach(() => {
  renders.length = 0;
});

describe("OverlayProvider", () => {
  it("starts with no overlay and draws the overlay after the page", () => {
    const { container } = setup();
    expect(ctx.overlay).toBe("none");
    expect(ctx.openData).toBeUndefined();
    expect(shown()).toBeNull();
    act(() => ctx.open("settings"));
    expect(container.firstElementChild).toHaveTextContent("page");
    expect(container.lastElementChild).toHaveAccessibleName("overlay");
  });

  it("gives the overlay its data on its first render", () => {
    setup();
    act(() => ctx.open("templateEditor", { id: 7 }));
    expect(renders[0]).toEqual({ name: "templateEditor", openData: { id: 7 } });
  });

  it("replaces another overlay with a fresh one, and closing shows none", () => {
    setup();
    act(() => ctx.open("templateEditor", { id: null }));
    count();
    act(() => ctx.open("login"));
    expect(shown()).toBe("login 0");
    act(() => ctx.close());
    expect(shown()).toBeNull();
    act(() => ctx.open("templateEditor", { id: null }));
    expect(shown()).toBe("templateEditor 0");
  });

  it("keeps the shown overlay's state when its key is opened again, replacing only the data", () => {
    setup();
    act(() => ctx.open("settings", "a"));
    count();
    act(() => ctx.open("settings", "b"));
    expect(shown()).toBe("settings 1");
    expect(ctx.openData).toBe("b");
  });

  it("keeps openData on close and overwrites it with the next open", () => {
    setup();
    act(() => ctx.open("templateEditor", { id: 7 }));
    act(() => ctx.close());
    expect(ctx).toMatchObject({ overlay: "none", openData: { id: 7 } });
    act(() => ctx.open("settings"));
    expect(ctx).toMatchObject({ overlay: "settings", openData: undefined });
  });

  it("holds a key that the table lacks without drawing anything", () => {
    setup();
    act(() => ctx.open("account"));
    expect(ctx.overlay).toBe("account");
    expect(shown()).toBeNull();
  });

  it("keeps open and close the same functions across renders", () => {
    setup();
    const { open, close } = ctx;
    act(() => ctx.open("settings", 1));
    act(() => ctx.close());
    expect(ctx.open).toBe(open);
    expect(ctx.close).toBe(close);
  });
});

describe("useOverlay", () => {
  it("throws outside a provider", () => {
    // React reports the render error on the console and the window; keep the run's output clean.
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const swallow = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener("error", swallow);
    expect(() => render(<Page />)).toThrow("useOverlay 必须在 OverlayProvider 内使用");
    window.removeEventListener("error", swallow);
    quiet.mockRestore();
  });
});
