import type { TokenPair } from "./serviceApi";

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);
const isFilledText = (value: unknown): value is string => typeof value === "string" && value !== "";

/** The token pair of a decoded answer: in `data`, or else at the top level; none otherwise. */
export function parseTokenPair(answer: unknown): TokenPair | null {
  if (!isObject(answer)) return null;
  const data = answer.data;
  if (isObject(data) && isFilledText(data.access_token) && isFilledText(data.refresh_token))
    return { token: data.access_token, refreshToken: data.refresh_token };

  // An `access_token` that is a text wins over `token`, even when it is empty.
  const token = typeof answer.access_token === "string" ? answer.access_token : answer.token;
  const refreshToken = answer.refresh_token;
  if (isFilledText(token) && typeof refreshToken === "string") return { token, refreshToken };
  return null;
}
