import { parseTokenPair } from "./parseTokenPair";

describe("parseTokenPair", () => {
  it.each([
    ["a text", "access", null],
    ["a number", 5, null],
    ["null", null, null],
    ["an array", [{ access_token: "a", refresh_token: "r" }], null],
    ["both in data", { data: { access_token: "a", refresh_token: "r" } }, { token: "a", refreshToken: "r" }],
    ["both in data of a refusal", { success: false, data: { access_token: "a", refresh_token: "r" } }, { token: "a", refreshToken: "r" }],
    ["data without a refresh token, nothing on top", { data: { access_token: "a", refresh_token: "" } }, null],
    ["data incomplete, the top level complete", { data: { access_token: "a" }, access_token: "b", refresh_token: "r" }, { token: "b", refreshToken: "r" }],
    ["data with a non-text token", { data: { access_token: 7, refresh_token: "r" } }, null],
    ["access_token on top", { access_token: "a", refresh_token: "r" }, { token: "a", refreshToken: "r" }],
    ["token on top with an empty refresh token", { token: "t", refresh_token: "" }, { token: "t", refreshToken: "" }],
    ["an empty access_token wins over token", { access_token: "", token: "t", refresh_token: "r" }, null],
    ["a non-text access_token gives way to token", { access_token: 5, token: "t", refresh_token: "r" }, { token: "t", refreshToken: "r" }],
    ["no refresh token on top", { token: "t" }, null],
    ["a non-text refresh token", { token: "t", refresh_token: 5 }, null],
    ["an empty object", {}, null],
  ])("%s", (_, answer, pair) => {
    expect(parseTokenPair(answer)).toEqual(pair);
  });
});
