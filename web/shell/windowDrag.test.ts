import { fireEvent } from "@testing-library/react";

const startDragging = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock("../platform", () => ({ getCurrentWindow: () => ({ startDragging }) }));

import { dragWindowAfterMove } from "./windowDrag";

type Step = ["move", number, number, number] | ["up"] | ["blur"];

beforeEach(() => {
  startDragging.mockClear();
  fireEvent.mouseUp(document); // no armed press left over from the test before
});

describe("dragWindowAfterMove", () => {
  it.each<[string, number, Step[], number]>([
    ["a press released where it went down", 0, [["up"], ["move", 150, 100, 0]], 0],
    ["a move of less than four pixels", 0, [["move", 102, 102, 1]], 0],
    ["a move of four pixels", 0, [["move", 104, 100, 1]], 1],
    ["a long move, once however far it goes", 0, [["move", 104, 100, 1], ["move", 180, 130, 1]], 1],
    ["a move after the button came up outside the page", 0, [["move", 150, 100, 0], ["move", 180, 100, 1]], 0],
    ["a secondary press", 2, [["move", 150, 100, 2]], 0],
    ["a press whose window lost the focus", 0, [["blur"], ["move", 150, 100, 1]], 0],
  ])("%s starts %i drag(s)", (_, button, steps, drags) => {
    dragWindowAfterMove({ button, clientX: 100, clientY: 100 });
    for (const [kind, x, y, buttons] of steps) {
      if (kind === "move") fireEvent.mouseMove(document, { clientX: x, clientY: y, buttons });
      else if (kind === "up") fireEvent.mouseUp(document);
      else fireEvent.blur(window);
    }
    expect(startDragging).toHaveBeenCalledTimes(drags);
  });
});
