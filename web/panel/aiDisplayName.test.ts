import { aiDisplayName } from "./aiDisplayName";

vi.mock("../clipboard", () => ({
  findPlatformById: (id: string) =>
    ({ deepseek: { host: "chat.deepseek.com", platform: "deepseek", name: "DeepSeek" }, kimi: { host: "www.kimi.com", platform: "kimi", name: "Kimi" } })[id],
}));

describe("aiDisplayName", () => {
  it.each([
    ["deepseek", "DeepSeek"],
    ["kimi", "Kimi"],
    ["unknown", "AI"],
    ["", "AI"],
    [undefined, "AI"],
    [null, "AI"],
  ])("%s → %s", (id, name) => {
    expect(aiDisplayName(id)).toBe(name);
  });
});
