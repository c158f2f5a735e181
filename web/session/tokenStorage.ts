// The session tokens in the system credential store. Earlier installs kept them in plain text in
// "auth.json"; the first token operation of a page moves them into the credential store.
import { deleteCredential, readCredential, writeCredential, type CredentialName } from "../platform";
import { authFile } from "./authFile";

let legacyMove: Promise<boolean> | undefined;

/** Moves the file's tokens; true when it wrote into the credential store. */
async function moveLegacyTokens(): Promise<boolean> {
  const file = await authFile();
  const [token, refresh] = await Promise.all([file.get("token"), file.get("refresh_token")]);
  if (token === undefined && refresh === undefined) return false;
  let wrote = false;
  if (typeof token === "string" && token !== "") {
    // A token already in the credential store is newer than the file's.
    if (!(await readCredential("access_token"))) {
      await writeCredential("access_token", token);
      await writeCredential("refresh_token", typeof refresh === "string" ? refresh : "");
      wrote = true;
    }
  }
  // Only once the pair is safe in the credential store do the plain-text copies go.
  await file.delete("token");
  await file.delete("refresh_token");
  await file.save();
  return wrote;
}

// Once per page; a failed move leaves the file as it was and the credential store usable (and
// perhaps half written: a read after it reads the store again).
function legacyTokensMoved(): Promise<boolean> {
  legacyMove ??= moveLegacyTokens().catch(() => true);
  return legacyMove;
}

// The credential is read while the file is looked at, not after: only a move that wrote the
// credential store makes that read stale, and then it is read again.
async function readAfterMove(name: CredentialName): Promise<string | null> {
  const early = readCredential(name);
  early.catch(() => undefined);  // answered below, or superseded by the read after a move
  if (await legacyTokensMoved()) return readCredential(name);
  return early;
}

export async function readSessionToken(): Promise<string | null> {
  return readAfterMove("access_token");
}

export async function readRefreshToken(): Promise<string | null> {
  return readAfterMove("refresh_token");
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
