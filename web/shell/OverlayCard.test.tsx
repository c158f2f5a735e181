import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { OverlayCard } from "./OverlayCard";

const content = (
  <label>
    开关 <input type="checkbox" />
  </label>
);

const card = () => document.querySelector(".overlay-card")!;
const backdrop = () => document.querySelector(".overlay-backdrop")!;

describe("OverlayCard", () => {
  it.each([
    [undefined, true],
    [false, true],
    [true, false],
  ])("with hideClose %s has a close button: %s", (hideClose, hasButton) => {
    const onClose = vi.fn();
    render(<OverlayCard onClose={onClose} hideClose={hideClose}>{content}</OverlayCard>);
    const button = screen.queryByRole("button", { name: "关闭" });
    expect(button !== null).toBe(hasButton);
    if (button) {
      expect(card().firstElementChild).toBe(button);
      fireEvent.click(button);
      expect(onClose).toHaveBeenCalledTimes(1);
    }
  });

  it.each([
    [undefined, "overlay-card"],
    ["overlay-card--account", "overlay-card overlay-card--account"],
  ])("with className %s has the class %j", (className, expected) => {
    render(<OverlayCard onClose={() => undefined} className={className} />);
    expect(card().getAttribute("class")).toBe(expected);
  });

  it("closes on a press on the backdrop, before any release", () => {
    const onClose = vi.fn();
    render(<OverlayCard onClose={onClose}>{content}</OverlayCard>);
    fireEvent.mouseDown(backdrop());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stays open when a press starts inside the card and is released outside", () => {
    const onClose = vi.fn();
    render(<OverlayCard onClose={onClose}>{content}</OverlayCard>);
    fireEvent.mouseDown(screen.getByRole("checkbox"));
    fireEvent.mouseUp(backdrop());
    fireEvent.click(backdrop()); // a browser clicks the common ancestor
    expect(onClose).not.toHaveBeenCalled();
  });

  it("closes on Escape while a field inside has the focus, and only on Escape", async () => {
    const onClose = vi.fn();
    render(<OverlayCard onClose={onClose}>{content}</OverlayCard>);
    screen.getByRole("checkbox").focus();
    await userEvent.keyboard("a{Enter}");
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("calls the current onClose on Escape and stops listening when unmounted", () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = render(<OverlayCard onClose={first} />);
    rerender(<OverlayCard onClose={second} />);
    fireEvent.keyDown(window, { key: "Escape" });
    unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});
