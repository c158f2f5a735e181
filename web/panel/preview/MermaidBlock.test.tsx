import { act, render } from "@testing-library/react";
import mermaid from "mermaid";
import { MermaidBlock } from "./MermaidBlock";

vi.mock("mermaid", () => ({ default: { mermaidAPI: { reset: vi.fn() }, initialize: vi.fn(), render: vi.fn() } }));

const renderMock = vi.mocked(mermaid.render);
const initializeMock = vi.mocked(mermaid.initialize);

type Outcome = { resolve: (svg: string) => void; reject: (error: Error) => void };

// Each call to the library's render waits until the test settles it.
function deferRenders(): Outcome[] {
  const outcomes: Outcome[] = [];
  renderMock.mockImplementation(
    (_id: string, _text: string) =>
      new Promise((resolve, reject) => {
        outcomes.push({
          resolve: (svg) => resolve({ svg, diagramType: "flowchart" }),
          reject,
        });
      }),
  );
  return outcomes;
}

// A library that draws valid sources and rejects anything containing "%%bad".
function drawOrReject() {
  renderMock.mockImplementation(async (id: string, text: string) => {
    if (text.includes("%%bad")) throw new Error("Parse error");
    return { svg: `<svg id="${id}"><text>${text.trim()}</text></svg>`, diagramType: "flowchart" };
  });
}

beforeEach(() => {
  renderMock.mockReset();
  initializeMock.mockReset();
});

describe("MermaidBlock", () => {
  it("shows an empty box, then the diagram rendered under a fresh id with the strict options", async () => {
    const outcomes = deferRenders();
    const { container } = render(<MermaidBlock chart={"graph TD\nA-->B\n"} />);
    const box = container.querySelector(".md-mermaid")!;
    expect(box).toBeEmptyDOMElement();
    await vi.waitFor(() => expect(outcomes).toHaveLength(1));

    const [id, text] = renderMock.mock.calls[0];
    expect(id).toMatch(/^mermaid-[0-9a-z]+$/);
    expect(text).toBe("graph TD\nA-->B\n");
    expect(initializeMock).toHaveBeenCalledWith(
      expect.objectContaining({ startOnLoad: false, securityLevel: "strict", theme: "neutral" }),
    );
    await act(async () => outcomes[0].resolve(`<svg id="${id}"></svg>`));
    expect(container.querySelector(`.md-mermaid > svg#${id}`)).not.toBeNull();
  });

  it.each([
    ["render rejects", () => drawOrReject(), "graph TD\n%%bad\n"],
    [
      "initialise throws",
      () => {
        drawOrReject();
        initializeMock.mockImplementation(() => {
          throw new Error("no config");
        });
      },
      "graph TD\nA-->B\n",
    ],
  ])("falls back to the source as a mermaid code block when %s", async (_name, arrange, chart) => {
    arrange();
    const { container } = render(<MermaidBlock chart={chart} />);
    await vi.waitFor(() => expect(container.querySelector(".md-code")).not.toBeNull());
    expect(container.querySelector(".md-mermaid")).toBeNull();
    expect(container.querySelector(".md-code__lang")!.textContent).toBe("mermaid");
    expect(container.querySelector("pre code")!.textContent).toBe(chart.replace(/\n$/, ""));
  });

  it("shows the diagram once a failed source is corrected, and the source again when it breaks", async () => {
    drawOrReject();
    const { container, rerender } = render(<MermaidBlock chart={"graph TD\n%%bad\n"} />);
    await vi.waitFor(() => expect(container.querySelector(".md-code")).not.toBeNull());

    rerender(<MermaidBlock chart={"graph TD\nfixed\n"} />);
    await vi.waitFor(() => expect(container.querySelector(".md-mermaid svg")).not.toBeNull());
    expect(container.querySelector(".md-mermaid")!.textContent).toBe("graph TD\nfixed");
    expect(container.querySelector(".md-code")).toBeNull();

    rerender(<MermaidBlock chart={"graph TD\n%%bad again\n"} />);
    await vi.waitFor(() => expect(container.querySelector(".md-code")).not.toBeNull());
    expect(container.querySelector("pre code")!.textContent).toBe("graph TD\n%%bad again");
  });

  it("drops the outcome of a render overtaken by a newer chart", async () => {
    const outcomes = deferRenders();
    const { container, rerender } = render(<MermaidBlock chart={"graph TD\nold\n"} />);
    await vi.waitFor(() => expect(outcomes).toHaveLength(1));
    rerender(<MermaidBlock chart={"graph TD\nnew\n"} />);
    await vi.waitFor(() => expect(outcomes).toHaveLength(2));

    await act(async () => outcomes[1].resolve("<svg><text>new</text></svg>"));
    await act(async () => outcomes[0].resolve("<svg><text>old</text></svg>"));
    expect(container.querySelector(".md-mermaid")!.textContent).toBe("new");

    rerender(<MermaidBlock chart={"graph TD\nnewer\n"} />);
    await vi.waitFor(() => expect(outcomes).toHaveLength(3));
    rerender(<MermaidBlock chart={"graph TD\nnewest\n"} />);
    await vi.waitFor(() => expect(outcomes).toHaveLength(4));
    await act(async () => outcomes[2].reject(new Error("late failure")));
    expect(container.querySelector(".md-code")).toBeNull();
  });

  it("ignores a render that ends after the block unmounted", async () => {
    const outcomes = deferRenders();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { unmount } = render(<MermaidBlock chart={"graph TD\nA\n"} />);
    await vi.waitFor(() => expect(outcomes).toHaveLength(1));
    unmount();
    await act(async () => outcomes[0].reject(new Error("late")));
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("renders two identical diagrams independently under their own ids", async () => {
    drawOrReject();
    const chart = "graph TD\nA-->B\n";
    const { container } = render(
      <>
        <MermaidBlock chart={chart} />
        <MermaidBlock chart={chart} />
      </>,
    );
    await vi.waitFor(() => expect(container.querySelectorAll(".md-mermaid svg")).toHaveLength(2));
    const ids = renderMock.mock.calls.map(([id]) => id);
    expect(new Set(ids).size).toBe(2);
    const shown = [...container.querySelectorAll(".md-mermaid svg")].map((svg) => svg.id);
    expect(shown.sort()).toEqual([...ids].sort());
  });
});
