import { render, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { PANEL_DRAWN_MARK, usePanelDrawnMark } from "./usePanelDrawnMark";

function Panel({ drawn }: { drawn: boolean }) {
  usePanelDrawnMark(drawn);
  return <div>{drawn ? "panel" : "加载中…"}</div>;
}

const marks = () => performance.getEntriesByName(PANEL_DRAWN_MARK);

beforeEach(() => performance.clearMarks(PANEL_DRAWN_MARK));

describe("usePanelDrawnMark", () => {
  it("marks the first frame of the whole panel once, not the loading line", async () => {
    const { rerender } = render(<Panel drawn={false} />);
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(marks()).toHaveLength(0);
    rerender(<Panel drawn />);
    await waitFor(() => expect(marks()).toHaveLength(1));
    rerender(<Panel drawn={false} />);
    rerender(<Panel drawn />);
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(marks()).toHaveLength(1);
  });
});
