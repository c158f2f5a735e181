// The session tokens in the system credential store. Earlier installs kept them in plain text in
// "auth.json"; the first token operation of a page moves them into the credential store.
import { deleteCredential, readCredential, writeCredential } from "../platform";
import { authFile } from "./authFile";

let legacyMove: Promise<void> | undefined;

async function moveLegacyTokens(): Promise<void> {
  const file = await authFile();
  const token = await file.get("token");
  const refresh = await file.get("refresh_token");
  if (token === undefined && refresh === undefined) return;
  if (typeof token === "string" && token !== "") {
    // A token already in the credential store is newer than the file's.
    if (!(await readCredential("access_token"))) {
      await writeCredential("access_token", token);
      await writeCredential("refresh_token", typeof refresh === "string" ? refresh : "");
    }
  }
  // Only once the pair is safe in the credential store do the plain-text copies go.
  await file.delete("token");
  await file.delete("refresh_token");
  await file.save();
}

// Once per page; a failed move leaves the file as it was and the credential store usable.
function legacyTokensMoved(): Promise<void> {
  legacyMove ??= moveLegacyTokens().catch(() => undefined);
  return legacyMove;
}

export async function readSessionToken(): Promise<string | null> {
  await legacyTokensMoved();
  return readCredential("access_token");
}

export async function readRefreshToken(): Promise<string | null> {
  await legacyTokensMoved();
  return readCredential("refresh_token");
}

/** Writes both items, replacing what was there. */
export async function saveTokens(token: string, refreshToken: string): Promise<void> {
  await legacyTokensMoved();
  await Promise.all([writeCredential("access_token", token), writeCredential("refresh_token", refreshToken)]);
}

/** Removes both items. */
export async function deleteTokens(): Promise<void> {
  await legacyTokensMoved();
  await Promise.all([deleteCredential("access_token"), deleteCredential("refresh_token")]);
}
