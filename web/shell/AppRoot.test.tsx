import { act, fireEvent, render, screen } from "@testing-library/react";
import { AppRoot } from "./AppRoot";

const loads = vi.hoisted(() => ({ floatNotify: 0, panel: 0 }));

vi.mock("../clipboard/FloatNotify", () => {
  loads.floatNotify++;
  return { FloatNotify: () => <p>float-notify page</p> };
});

// The panel shows the overlay state, which only an enclosing provider can give it.
vi.mock("../panel/ConvertPanel", async () => {
  loads.panel++;
  const { useOverlay } = await import("./useOverlay");
  return {
    ConvertPanel: function Panel() {
      const { overlay, open } = useOverlay();
      return <button onClick={() => open("settings")}>panel {overlay}</button>;
    },
  };
});

// A page's chunk loads on first use; a busy machine may take more than the default second.
const loaded = { timeout: 10_000 };

const showHash = (hash: string) => {
  window.location.hash = hash;
};

afterEach(() => showHash(""));

describe("AppRoot", () => {
  it.each(["", "#", "#/", "#/Convert-Panel", "#/CONVERT-PANEL", "#/Float-Notify", "#/convert-panel/", "#convert-panel"])(
    "shows nothing for the hash %j",
    (hash) => {
      showHash(hash);
      const { container } = render(<AppRoot />);
      expect(container).toBeEmptyDOMElement();
    },
  );

  it("loads the float-notify page on demand, only for #/float-notify, without the panel", async () => {
    showHash("#/float-notify");
    const { container } = render(<AppRoot />);
    expect(container).toBeEmptyDOMElement();
    expect(await screen.findByText("float-notify page", {}, loaded)).toBeInTheDocument();
    expect(loads).toEqual({ floatNotify: 1, panel: 0 });
  });

  it("shows the panel inside the overlay provider for #/convert-panel", async () => {
    showHash("#/convert-panel");
    render(<AppRoot />);
    fireEvent.click(await screen.findByRole("button", { name: "panel none" }, loaded));
    expect(screen.getByRole("button", { name: "panel settings" })).toBeInTheDocument();
  });

  it("keeps the panel when the hash changes later", async () => {
    showHash("#/convert-panel");
    render(<AppRoot />);
    await screen.findByRole("button", { name: "panel none" }, loaded);
    await act(async () => {
      showHash("#/float-notify");
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(screen.getByRole("button", { name: "panel none" })).toBeInTheDocument();
    expect(screen.queryByText("float-notify page")).not.toBeInTheDocument();
  });
});
