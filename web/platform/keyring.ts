// The system credential store, holding the session's two tokens. Fails when the system has no
// usable credential store; the tokens are never kept anywhere else.
import { invokeRaw } from "./bridge";

export type CredentialName = "access_token" | "refresh_token";

/** The stored value, or null when none is stored. */
export function readCredential(name: CredentialName): Promise<string | null> {
  return invokeRaw("keyring|get", { name });
}

/** Stores the value, replacing what was there. */
export function writeCredential(name: CredentialName, value: string): Promise<void> {
  return invokeRaw("keyring|set", { name, value });
}

/** Removes the item; removing one that is not there succeeds. */
export function deleteCredential(name: CredentialName): Promise<void> {
  return invokeRaw("keyring|delete", { name });
}
