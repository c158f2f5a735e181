import { templateSelectionName, tileLetter } from "./templateNames";
import type { TemplateSelection } from "./templateTypes";

describe("tileLetter", () => {
  it.each([
    ["project notes", "P"],
    ["minimal", "M"],
    ["Word", "W"],
    ["我的周报", "我"],
    ["商务蓝", "商"],
    ["9号模板", "9"],
    ["𠀀字", "𠀀"],
    ["", ""],
  ])("%j → %j", (name, letter) => {
    expect(tileLetter(name)).toBe(letter);
  });
});

describe("templateSelectionName", () => {
  const users = [
    { id: 12, title: "我的周报" },
    { id: 14, title: null },
    { id: 15, title: "" },
  ];
  const officials = [
    { id: "official-business", name: "商务蓝" },
    { id: "official-untitled" },
  ];

  it.each<[TemplateSelection, string]>([
    [{ type: "default" }, "默认模板"],
    [{ type: "user", id: 12 }, "我的周报"],
    [{ type: "user", id: "12" }, "用户模板"], // ids compare by type and value
    [{ type: "user", id: 13 }, "用户模板"],
    [{ type: "user", id: 14 }, "用户模板"],
    [{ type: "user", id: 15 }, "用户模板"],
    [{ type: "official", id: "official-business" }, "商务蓝"],
    [{ type: "official", id: "official-untitled" }, "官方模板"],
    [{ type: "official", id: 12 }, "官方模板"],
  ])("%j → %s", (selection, name) => {
    expect(templateSelectionName(selection, users, officials)).toBe(name);
  });
});
