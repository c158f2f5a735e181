import { render, screen, waitFor } from "@testing-library/react";
import { fake } from "../session/testing/fakePlatform";
import { getAuthSnapshot } from "../session/authSnapshot";
import { AppRoot } from "./AppRoot";

vi.mock("../platform", async () => (await import("../session/testing/fakePlatform")).platformModule);

// The panel's code arrives when the test lets it, as a chunk that loads while the page starts.
const chunk = vi.hoisted(() => {
  let release = () => {};
  const arrived = new Promise<void>((resolve) => (release = resolve));
  return { arrived, release, firstRender: undefined as boolean | undefined };
});

vi.mock("../panel/ConvertPanel", async () => {
  await chunk.arrived;
  const { useAuth } = await import("../session/useAuth");
  return {
    ConvertPanel: function Panel() {
      const { isChecking } = useAuth();
      chunk.firstRender ??= isChecking;
      return <p>{isChecking ? "加载中…" : "panel"}</p>;
    },
  };
});

it("knows the stored session by the panel's first render when the store answers while the panel's code loads", async () => {
  fake.reset();
  window.location.hash = "#/convert-panel";
  render(<AppRoot />);
  // The check runs before the panel's code is there.
  await waitFor(() => expect(getAuthSnapshot().isChecking).toBe(false));
  chunk.release();
  expect(await screen.findByText("panel", {}, { timeout: 10_000 })).toBeInTheDocument();
  expect(chunk.firstRender).toBe(false);
  window.location.hash = "";
});
