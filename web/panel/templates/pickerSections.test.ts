import { pickerSections } from "./pickerSections";


import type { OfficialTemplate, TemplateSelection, UserTemplate } from "./templateTypes";

const officials: OfficialTemplate[] = [
  { id: "official-business", name: "商务蓝" },
  { id: "official-minimal", name: "minimal" },
];
const users: UserTemplate[] = [
  { id: 12, title: "我的周报" },
  { id: 13, title: "project notes" },
];

/** Each section as its heading and its cards, a selected card marked with "*". */
const shape = (o: typeof officials, u: typeof users, selection: TemplateSelection) =>
  pickerSections(o, u, selection).map((s) => [s.heading, s.cards.map((c) => c.name + (c.selected ? "*" : ""))]);

describe("pickerSections", () => {
  it.each<[string, typeof officials, typeof users, TemplateSelection, unknown[]]>([
    ["both lists, default selected", officials, users, { type: "default" }, [
      [null, ["默认模板*"]],
      ["官方模板", ["商务蓝", "minimal"]],
      ["我的模板", ["我的周报", "project notes"]],
    ]],
    ["no official templates", [], users, { type: "user", id: 13 }, [
      [null, ["默认模板"]],
      ["我的模板", ["我的周报", "project notes*"]],
    ]],
    ["no user templates", officials, [], { type: "official", id: "official-minimal" }, [
      [null, ["默认模板"]],
      ["官方模板", ["商务蓝", "minimal*"]],
    ]],
    ["nothing listed", [], [], { type: "default" }, [[null, ["默认模板*"]]]],
    ["a selection missing from the lists marks nothing", officials, users, { type: "user", id: 99 }, [
      [null, ["默认模板"]],
      ["官方模板", ["商务蓝", "minimal"]],
      ["我的模板", ["我的周报", "project notes"]],
    ]],
    ["the same id of the other type is not selected", [{ id: 12, name: "十二" }], users, { type: "official", id: 12 }, [
      [null, ["默认模板"]],
      ["官方模板", ["十二*"]],
      ["我的模板", ["我的周报", "project notes"]],
    ]],
    ["a user id as text is not the number", officials, users, { type: "user", id: "12" }, [
      [null, ["默认模板"]],
      ["官方模板", ["商务蓝", "minimal"]],
      ["我的模板", ["我的周报", "project notes"]],
    ]],
  ])("%s", (_case, o, u, selection, expected) => {
    expect(shape(o, u, selection)).toEqual(expected);
  });

  it("names untitled templates by their type and selects with the id unchanged", () => {
    const [, official, user] = pickerSections([{ id: "o1", name: "" }], [{ id: 7, title: null }], { type: "default" });
    expect(official.cards[0]).toMatchObject({ name: "官方模板", selection: { type: "official", id: "o1" } });
    expect(user.cards[0]).toMatchObject({ name: "用户模板", selection: { type: "user", id: 7 } });
  });
});
