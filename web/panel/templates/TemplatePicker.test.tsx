import { fireEvent, render, screen, within } from "@testing-library/react";
import { TemplatePicker } from "./TemplatePicker";
import type { TemplateSelection } from "./templateTypes";

const officials = [{ id: "official-business", name: "商务蓝" }, { id: "official-minimal", name: "minimal" }];
const users = [{ id: 12, title: "我的周报" }, { id: 13, title: "project notes" }];

function renderPicker(props: Partial<Parameters<typeof TemplatePicker>[0]> = {}) {
  const handlers = {
    onSelect: vi.fn(),
    onNew: vi.fn(),
    onEdit: vi.fn(),
    onDelete: vi.fn(async () => true),
    onClose: vi.fn(),
  };
  const all = { officialTemplates: officials, userTemplates: users, selection: { type: "default" } as TemplateSelection, ...handlers, ...props };
  const view = render(<TemplatePicker {...all} />);
  return { ...all, view };
}

const card = (name: string) => screen.getByTitle(name).closest(".tp-card") as HTMLElement;
const tiles = () => [...document.querySelectorAll(".tp-card")].map((c) => [c.querySelector(".tp-card__tile")!.textContent, c.textContent]);

describe("TemplatePicker", () => {
  it("shows the default card, the official and the user templates, with their tiles and the selection", () => {
    renderPicker({ selection: { type: "official", id: "official-business" } });
    expect(screen.getByText("选择模板")).toBeInTheDocument();
    expect([...document.querySelectorAll(".tp__section")].map((s) => s.textContent)).toEqual(["官方模板", "我的模板"]);
    expect(tiles()).toEqual([
      ["", "默认模板"],
      ["商", "商商务蓝"],
      ["M", "Mminimal"],
      ["我", "我我的周报"],
      ["P", "Pproject notes"],
    ]);
    expect(document.querySelector(".tp-card--selected")).toBe(card("商务蓝"));
    expect(card("默认模板").querySelector(".tp-card__tile--default svg")).not.toBeNull();
  });

  it.each<[string, TemplateSelection]>([
    ["默认模板", { type: "default" }],
    ["minimal", { type: "official", id: "official-minimal" }],
    ["project notes", { type: "user", id: 13 }],
  ])("a click on %s selects it", (name, selection) => {
    const { onSelect } = renderPicker();
    fireEvent.click(card(name));
    expect(onSelect).toHaveBeenCalledWith(selection);
  });

  it.each([
    ["Enter", "minimal", { type: "official", id: "official-minimal" }],
    [" ", "project notes", { type: "user", id: 13 }],
  ])("the key %j on the focused card %s selects it; other keys do not", (key, name, selection) => {
    const { onSelect } = renderPicker();
    fireEvent.keyDown(card(name), { key: "a" });
    fireEvent.keyDown(card(name), { key: "Tab" });
    expect(onSelect).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(card(name), { key })).toBe(false);
    expect(onSelect).toHaveBeenCalledWith(selection);
  });

  it("in manage mode Enter on a user card selects nothing, and Enter on its edit button is the button's", () => {
    const { onSelect } = renderPicker();
    fireEvent.click(screen.getByRole("button", { name: "管理模板" }));
    fireEvent.keyDown(card("我的周报"), { key: "Enter" });
    fireEvent.keyDown(within(card("project notes")).getByRole("button", { name: "编辑project notes" }), { key: "Enter" });
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.keyDown(card("默认模板"), { key: "Enter" });
    expect(onSelect).toHaveBeenCalledWith({ type: "default" });
  });

  it("the close button closes, the dimmed area does not, and 新建模板 asks for a new template", () => {
    const { onClose, onNew } = renderPicker();
    fireEvent.mouseDown(document.querySelector(".tp")!);
    fireEvent.click(document.querySelector(".tp")!);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "新建模板" }));
    expect(onNew).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("manage mode: user cards edit and delete instead of selecting; official and default cards still select", () => {
    const { onSelect, onEdit } = renderPicker();
    expect(screen.queryByText("管理模式：可编辑/删除")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "管理模板" }));
    expect(screen.getByRole("button", { name: "完成管理" })).toHaveClass("tp__manage--active");
    expect(screen.getByText("管理模式：可编辑/删除")).toBeInTheDocument();

    fireEvent.click(card("我的周报"));
    expect(onSelect).not.toHaveBeenCalled();
    const edit = screen.getByRole("button", { name: "编辑我的周报" });
    expect(edit).toHaveAttribute("title", "编辑模板");
    fireEvent.click(edit);
    expect(onEdit).toHaveBeenCalledWith(12);
    expect(screen.getByRole("button", { name: "删除project notes" })).toHaveAttribute("title", "删除模板");
    expect(within(card("商务蓝")).queryByRole("button", { name: /编辑/ })).toBeNull();
    fireEvent.click(card("商务蓝"));
    expect(onSelect).toHaveBeenCalledWith({ type: "official", id: "official-business" });
  });

  it("opens with manage mode off, even when it was on at the last close", () => {
    const { view } = renderPicker();
    fireEvent.click(screen.getByRole("button", { name: "管理模板" }));
    view.unmount();
    renderPicker();
    expect(screen.getByRole("button", { name: "管理模板" })).not.toHaveClass("tp__manage--active");
  });

  it("without user templates the manage button is disabled", () => {
    renderPicker({ userTemplates: [] });
    expect(screen.getByRole("button", { name: "管理模板" })).toBeDisabled();
  });

  it.each([
    ["deleted", true],
    ["refused", false],
  ])("asks before deleting; the layer closes once the deletion is %s", async (_case, outcome) => {
    let finish!: (deleted: boolean) => void;
    const onDelete = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    renderPicker({ onDelete });
    fireEvent.click(screen.getByRole("button", { name: "管理模板" }));
    fireEvent.click(screen.getByRole("button", { name: "删除我的周报" }));
    expect(screen.getByText("确定删除「我的周报」吗？删除后不可恢复。")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    expect(document.querySelector(".tp-confirm")).toBeNull();
    expect(onDelete).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "删除project notes" }));
    fireEvent.click(screen.getByRole("button", { name: "确认删除" }));
    expect(onDelete).toHaveBeenCalledWith(13);
    expect(screen.getByRole("button", { name: "删除中…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "取消" })).toBeDisabled();
    finish(outcome);
    await vi.waitFor(() => expect(document.querySelector(".tp-confirm")).toBeNull());
  });
});
