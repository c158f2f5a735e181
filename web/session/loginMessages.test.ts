import { loginPageUrl, readLoginMessage } from "./loginMessages";

const origin = "https://service.test";
const read = (message: unknown, from = origin) => readLoginMessage(from, message, origin);

describe("the login page's messages", () => {
  it.each([
    [300, 420],
    [480, 480],
    [900, 560],
    ["500", 500],
    [420, 420],
    [560, 560],
  ])("a height of %j sets the frame to %i", (height, expected) => {
    expect(read({ type: "login_content_height", height })).toEqual({ kind: "height", height: expected });
  });

  it.each([0, -5, "x", "", null, undefined, true, {}])("a height of %j is ignored", (height) => {
    expect(read({ type: "login_content_height", height })).toBeNull();
  });

  it.each<[string, unknown, { token: string; refreshToken: string } | null]>([
    ["tokens in data", { type: "login_success", data: { access_token: "a", refresh_token: "r" } }, { token: "a", refreshToken: "r" }],
    ["the hyphenated type", { type: "login-success", data: { access_token: "a", refresh_token: "r" } }, { token: "a", refreshToken: "r" }],
    ["the product's own type", { type: "velmo-login-success", data: { access_token: "a", refresh_token: "r" } }, { token: "a", refreshToken: "r" }],
    ["an access token without refresh token", { type: "login_success", data: { access_token: "a" } }, { token: "a", refreshToken: "" }],
    ["`token` in data", { type: "login_success", data: { token: "t", refresh_token: "r" } }, { token: "t", refreshToken: "r" }],
    ["tokens beside the type", { type: "login_success", token: "t", refresh_token: "r" }, { token: "t", refreshToken: "r" }],
    ["data wins over the top level", { type: "login_success", data: {}, token: "t" }, null],
    ["no token at all", { type: "login_success" }, null],
    ["an empty access token", { type: "login_success", data: { access_token: "", token: "t" } }, null],
    ["a non-text token", { type: "login_success", data: { access_token: 5 } }, null],
    ["data that is not an object", { type: "login_success", data: "a" }, null],
  ])("success with %s", (_, message, tokens) => {
    expect(read(message)).toEqual(tokens && { kind: "success", ...tokens });
  });

  it.each(["login_close", "login-modal-closed"])("%s closes", (type) => {
    expect(read({ type })).toEqual({ kind: "close" });
  });

  it.each<[string, unknown]>([
    ["an unknown type", { type: "login_opened" }],
    ["no type", { height: 500 }],
    ["a text", "login_close"],
    ["null", null],
  ])("%s is ignored", (_, message) => {
    expect(read(message)).toBeNull();
  });

  it.each([
    "https://evil.test",
    "http://service.test",
    "https://service.test:443",
    "https://service.test.evil.test",
    "null",
    "velmo://localhost",
  ])("the same messages from %s do nothing", (from) => {
    for (const message of [
      { type: "login_content_height", height: 500 },
      { type: "login_success", data: { access_token: "a", refresh_token: "r" } },
      { type: "login_close" },
    ])
      expect(read(message, from)).toBeNull();
  });

  it("addresses the page with embed, source and the device identifier, encoded", () => {
    expect(loginPageUrl(origin, "desktop_a b&c")).toBe(
      "https://service.test/user/index/login-panel-simple?embed=1&source=desktop&device_id=desktop_a%20b%26c",
    );
  });
});
