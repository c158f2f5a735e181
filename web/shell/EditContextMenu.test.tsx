import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { EditContextMenu } from "./EditContextMenu";

const platform = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("../platform", () => platform);

// jsdom has no editing commands; each test decides what the insert-text command reports.
const execCommand = vi.fn<(command: string, ui?: boolean, value?: string) => boolean>();

function setViewport(width: number, height: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: height });
}

function ControlledField({ initial, onValue }: { initial: string; onValue: (value: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <input
      aria-label="field"
      value={value}
      onChange={(event) => {
        setValue(event.target.value);
        onValue(event.target.value);
      }}
    />
  );
}

const menu = () => document.querySelector<HTMLElement>(".edit-ctx");
const items = () =>
  [...document.querySelectorAll<HTMLButtonElement>(".edit-ctx__item")].map((b) => [b.textContent, !b.disabled]);

function openOn(field: HTMLElement, x = 10, y = 10) {
  return fireEvent.contextMenu(field, { clientX: x, clientY: y });
}

beforeEach(() => {
  setViewport(900, 680);
  execCommand.mockReset().mockReturnValue(true);
  document.execCommand = execCommand as unknown as Document["execCommand"];
  platform.invoke.mockReset();
});

describe("EditContextMenu opening", () => {
  it.each([
    ["a text area", "<textarea></textarea>"],
    ["an input without type", "<input>"],
    ...["text", "search", "url", "email", "tel", "password", "number"].map((t) => [`a ${t} input`, `<input type="${t}">`]),
  ])("opens on %s and suppresses the default menu", (_, html) => {
    render(<EditContextMenu />);
    document.body.insertAdjacentHTML("beforeend", html);
    const field = document.body.lastElementChild as HTMLElement;
    expect(openOn(field)).toBe(false);
    expect(menu()).toBeInTheDocument();
    field.remove();
  });

  it.each([
    ["a checkbox", '<input type="checkbox">'],
    ["a disabled text area", "<textarea disabled></textarea>"],
    ["a read-only input", "<input readonly>"],
    ["a button", "<button>b</button>"],
    ["an editable block", '<div contenteditable="true">x</div>'],
    ["a label around a field", "<label>名 <input></label>"],
  ])("leaves the event alone on %s", (_, html) => {
    render(<EditContextMenu />);
    document.body.insertAdjacentHTML("beforeend", html);
    const element = document.body.lastElementChild as HTMLElement;
    expect(openOn(element)).toBe(true);
    expect(menu()).toBeNull();
    element.remove();
  });

  it.each([
    [900, 680, 900, 680, 768, 528],
    [900, 680, 40, 30, 40, 30],
    [900, 680, 800, 100, 768, 100],
    [100, 120, 50, 60, -32, -32],
  ])("in a %i×%i viewport, a right press at (%i, %i) places the menu at (%i, %i)", (w, h, x, y, left, top) => {
    setViewport(w, h);
    render(
      <>
        <textarea aria-label="field" />
        <EditContextMenu />
      </>,
    );
    openOn(screen.getByLabelText("field"), x, y);
    expect(menu()!.style.left).toBe(`${left}px`);
    expect(menu()!.style.top).toBe(`${top}px`);
  });

  it("moves to a new right press while open", () => {
    render(
      <>
        <textarea aria-label="field" />
        <EditContextMenu />
      </>,
    );
    openOn(screen.getByLabelText("field"), 10, 10);
    openOn(screen.getByLabelText("field"), 50, 60);
    expect(document.querySelectorAll(".edit-ctx")).toHaveLength(1);
    expect([menu()!.style.left, menu()!.style.top]).toEqual(["50px", "60px"]);
  });

  it.each([
    ["an empty field", "", 0, 0, [false, false, true, false]],
    ["text without a selection", "abc", 3, 3, [false, false, true, true]],
    ["a selection", "abc", 0, 2, [true, true, true, true]],
  ])("with %s enables cut, copy, paste, select all as %j", (_, value, start, end, enabled) => {
    render(
      <>
        <textarea aria-label="field" defaultValue={value} />
        <EditContextMenu />
      </>,
    );
    const field = screen.getByLabelText<HTMLTextAreaElement>("field");
    field.setSelectionRange(start, end);
    openOn(field);
    expect(items()).toEqual(["剪切", "复制", "粘贴", "全选"].map((label, i) => [label, enabled[i]]));
  });
});

describe("EditContextMenu items", () => {
  function openMenu(value = "hello", start = 1, end = 3) {
    const onValue = vi.fn();
    render(
      <>
        <ControlledField initial={value} onValue={onValue} />
        <button>elsewhere</button>
        <EditContextMenu />
      </>,
    );
    const field = screen.getByLabelText<HTMLInputElement>("field");
    field.setSelectionRange(start, end);
    openOn(field);
    screen.getByRole("button", { name: "elsewhere" }).focus();
    return { field, onValue };
  }
  const choose = async (label: string) => {
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: label }));
    });
  };

  it.each([
    ["剪切", "cut"],
    ["复制", "copy"],
  ])("%s focuses the field, runs the document's %s command and closes", async (label, command) => {
    const { field } = openMenu();
    await choose(label);
    expect(execCommand).toHaveBeenCalledWith(command);
    expect(field).toHaveFocus();
    expect(menu()).toBeNull();
  });

  it("全选 selects the whole text", async () => {
    const { field } = openMenu("hello", 2, 2);
    await choose("全选");
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
    expect(field).toHaveFocus();
    expect(menu()).toBeNull();
  });

  it("粘贴 inserts the clipboard text through the insert-text command", async () => {
    platform.invoke.mockResolvedValue("XY");
    const { field, onValue } = openMenu();
    await choose("粘贴");
    expect(platform.invoke).toHaveBeenCalledWith("read_clipboard_text");
    expect(execCommand).toHaveBeenCalledWith("insertText", false, "XY");
    expect(field).toHaveFocus();
    expect(onValue).not.toHaveBeenCalled(); // the command did the work, not the fallback
    expect(menu()).toBeNull();
  });

  it.each([
    ["reports failure", () => false],
    ["is missing", () => {
      throw new TypeError("not supported");
    }],
  ])("粘贴 writes over the selection itself when the insert-text command %s", async (_, command) => {
    execCommand.mockImplementation(command);
    platform.invoke.mockResolvedValue("XY");
    const { field, onValue } = openMenu("hello", 1, 3);
    await choose("粘贴");
    expect(field.value).toBe("hXYlo");
    expect(onValue).toHaveBeenCalledWith("hXYlo");
    expect([field.selectionStart, field.selectionEnd]).toEqual([3, 3]);
    expect(menu()).toBeNull();
  });

  it("粘贴 appends to a field without a selection", async () => {
    execCommand.mockReturnValue(false);
    platform.invoke.mockResolvedValue("3");
    const onInput = vi.fn();
    render(
      <>
        <input aria-label="amount" type="number" defaultValue="12" onInput={onInput} />
        <EditContextMenu />
      </>,
    );
    openOn(screen.getByLabelText("amount"));
    await choose("粘贴");
    expect(screen.getByLabelText("amount")).toHaveValue(123);
    expect(onInput).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["null", () => Promise.resolve(null)],
    ["an empty text", () => Promise.resolve("")],
    ["a failure", () => Promise.reject("no clipboard")],
  ])("粘贴 inserts nothing for %s and closes", async (_, read) => {
    platform.invoke.mockImplementation(read);
    const { field, onValue } = openMenu();
    await choose("粘贴");
    expect(execCommand).not.toHaveBeenCalled();
    expect(onValue).not.toHaveBeenCalled();
    expect(field.value).toBe("hello");
    expect(menu()).toBeNull();
  });
});

describe("EditContextMenu closing", () => {
  function openMenu() {
    render(
      <>
        <div aria-label="preview" style={{ overflow: "auto" }}>
          <p>preview</p>
        </div>
        <textarea aria-label="field" />
        <EditContextMenu />
      </>,
    );
    openOn(screen.getByLabelText("field"));
    expect(menu()).toBeInTheDocument();
  }

  it.each([
    ["a press outside", () => fireEvent.mouseDown(screen.getByText("preview"))],
    ["a press that the page stops", () => {
      const stop = (event: Event) => event.stopPropagation();
      screen.getByText("preview").addEventListener("mousedown", stop);
      fireEvent.mouseDown(screen.getByText("preview"));
    }],
    ["a scroll of an inner element", () => fireEvent.scroll(screen.getByLabelText("preview"))],
    ["the window losing focus", () => fireEvent.blur(window)],
    ["Escape", () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" })],
  ])("closes on %s", (_, action) => {
    openMenu();
    act(action);
    expect(menu()).toBeNull();
  });

  it("stays open on a press on a disabled item, and keeps the web view's menu off itself", () => {
    openMenu();
    const cut = screen.getByRole("menuitem", { name: "剪切" });
    expect(cut).toBeDisabled();
    fireEvent.mouseDown(cut);
    expect(fireEvent.contextMenu(cut)).toBe(false);
    expect(menu()).toBeInTheDocument();
  });
});

describe("EditContextMenu on the page's selected text", () => {
  function selectText(element: Element, start: number, end: number) {
    const range = document.createRange();
    range.setStart(element.firstChild!, start);
    range.setEnd(element.firstChild!, end);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
  }

  function renderPreview() {
    render(
      <>
        <p data-testid="preview">第一段文字，可以复制</p>
        <p data-testid="other">另一段</p>
        <EditContextMenu />
      </>,
    );
    return [screen.getByTestId("preview"), screen.getByTestId("other")];
  }

  it.each([
    ["on the selection", 0, 4, "preview", true],
    ["beside the selection", 0, 4, "other", false],
    ["with white space only selected", 0, 0, "preview", false],
  ])("a right press %s offers 复制 alone: %s", (_, start, end, where, offered) => {
    const [preview, other] = renderPreview();
    selectText(preview, start, end);
    const notSuppressed = openOn(where === "preview" ? preview : other, 500, 670);
    expect(notSuppressed).toBe(!offered);
    expect(items()).toEqual(offered ? [["复制", true]] : []);
    if (offered) expect(menu()!.style.top).toBe(`${680 - 38}px`);
  });

  it("复制 copies the selection as it was when the menu opened, and closes", () => {
    const [preview] = renderPreview();
    selectText(preview, 0, 5);
    openOn(preview);
    document.getSelection()!.removeAllRanges(); // what a press elsewhere could have done meanwhile
    const copied: string[] = [];
    execCommand.mockImplementation((command) => {
      copied.push(`${command}:${document.getSelection()}`);
      return true;
    });
    const copy = screen.getByRole("menuitem", { name: "复制" });
    expect(fireEvent.mouseDown(copy)).toBe(false);
    fireEvent.click(copy);
    expect(copied).toEqual(["copy:第一段文字"]);
    expect(menu()).toBeNull();
  });
});
