import { editorAddress, isTemplateSavedMessage } from "./editorAddress";

const origin = "https://service.example";

describe("editorAddress", () => {
  it.each([
    ["lt-1", null, "https://service.example/user/profile/set-word-template-simple?login_token=lt-1&source=desktop"],
    ["lt-1", 12, "https://service.example/user/profile/set-word-template-simple?login_token=lt-1&source=desktop&id=12"],
    ["a b&c", "x/y", "https://service.example/user/profile/set-word-template-simple?login_token=a+b%26c&source=desktop&id=x%2Fy"],
  ])("login token %j, id %j", (loginToken, id, address) => {
    expect(editorAddress(loginToken, id, origin)).toBe(address);
  });
});

describe("isTemplateSavedMessage", () => {
  it.each([
    [origin, { type: "template_saved" }, true],
    [origin, { type: "template_saved_and_use", template: { id: 20 } }, true],
    [origin, { type: "login_success" }, false],
    [origin, "template_saved", false],
    [origin, null, false],
    ["https://127.0.0.2:47443", { type: "template_saved" }, false],
    [origin + "/", { type: "template_saved" }, false],
    ["null", { type: "template_saved" }, false],
  ])("from %s: %j → %s", (from, data, accepted) => {
    expect(isTemplateSavedMessage({ origin: from, data }, origin)).toBe(accepted);
  });
});
