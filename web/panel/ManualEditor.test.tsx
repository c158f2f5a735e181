import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ManualEditor } from "./ManualEditor";

let setOutside: (text: string) => void = () => {};
function Bound({ initial }: { initial: string }) {
  const [text, setText] = useState(initial);
  setOutside = setText;
  return <ManualEditor text={text} onText={setText} />;
}

/** Counts the page's writes of the text area's value (either form) from now on. */
function countWrites(area: HTMLTextAreaElement) {
  const writes: string[] = [];
  for (const name of ["value", "defaultValue", "textContent"] as const) {
    const own = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, name) ?? Object.getOwnPropertyDescriptor(Node.prototype, name)!;
    Object.defineProperty(area, name, {
      configurable: true,
      get: () => own.get!.call(area),
      set: (value: string) => {
        writes.push(name);
        own.set!.call(area, value);
      },
    });
  }
  return writes;
}

describe("ManualEditor", () => {
  it.each([
    ["a short text", "# 标题\n\n正文"],
    ["a long text", "长文本的一行。\n".repeat(20000)],
  ])("shows %s and never writes the typed value back", (_, initial) => {
    render(<Bound initial={initial} />);
    const area = screen.getByLabelText<HTMLTextAreaElement>("手动粘贴内容");
    expect(area.value).toBe(initial);
    const writes = countWrites(area);
    for (const key of ["a", "b", "c"]) fireEvent.change(area, { target: { value: area.value + key } });
    // The typing itself (fireEvent.change) goes past these, through the prototype's setter.
    expect(writes).toEqual([]);
    expect(area.value).toBe(initial + "abc");
  });

  it("takes a text changed from outside, also back to one typed before", () => {
    render(<Bound initial="原文" />);
    const area = screen.getByLabelText<HTMLTextAreaElement>("手动粘贴内容");
    fireEvent.change(area, { target: { value: "原文改" } });
    act(() => setOutside("重新组合的文字"));
    expect(area.value).toBe("重新组合的文字");
    fireEvent.change(area, { target: { value: "再改" } });
    act(() => setOutside("原文改"));
    expect(area.value).toBe("原文改");
  });
});
