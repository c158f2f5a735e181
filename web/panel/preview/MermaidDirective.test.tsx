// With the real library: a diagram whose init directive sets a theme variable to a value the
// library cannot use leaves no state behind for the diagrams after it.
import { render } from "@testing-library/react";
import mermaid from "mermaid";
import { MermaidBlock } from "./MermaidBlock";

it("initialises the library for the next diagram after one with a bad init directive", async () => {
  const initialize = vi.spyOn(mermaid, "initialize");
  const render1 = vi.spyOn(mermaid, "render");
  const bad = "%%{init: {'theme': 'base', 'themeVariables': {'primaryColor': 'nonsense'}}}%%\ngraph TD\nA-->B\n";
  const first = render(<MermaidBlock chart={bad} />);
  await vi.waitFor(() => expect(render1).toHaveBeenCalledTimes(1));
  await render1.mock.results[0].value.catch(() => {});
  first.unmount();
  render(<MermaidBlock chart={"graph TD\nC-->D\n"} />);
  await vi.waitFor(() => expect(initialize).toHaveBeenCalledTimes(2));
  expect(initialize.mock.results.map((r) => r.type)).toEqual(["return", "return"]);
}, 30000);
