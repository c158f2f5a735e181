// The page's one `AuthSnapshot`, shared by all its components through subscribe-and-read.

export type AuthSnapshot = {
  readonly token: string;
  readonly isLoggedIn: boolean;
  readonly isChecking: boolean;
};

export const checkingSnapshot: AuthSnapshot = Object.freeze({ token: "", isLoggedIn: false, isChecking: true });
export const signedOutSnapshot: AuthSnapshot = Object.freeze({ token: "", isLoggedIn: false, isChecking: false });
export const signedInSnapshot = (token: string): AuthSnapshot => Object.freeze({ token, isLoggedIn: true, isChecking: false });

let snapshot: AuthSnapshot = checkingSnapshot;
let changes = 0;
const subscribers = new Set<() => void>();

export function getAuthSnapshot(): AuthSnapshot {
  return snapshot;
}

/** Replaces the snapshot as a whole and tells every subscriber. */
export function setAuthSnapshot(next: AuthSnapshot): void {
  snapshot = next;
  changes += 1;
  for (const subscriber of [...subscribers]) subscriber();
}

export function subscribeAuth(subscriber: () => void): () => void {
  subscribers.add(subscriber);
  return () => {
    subscribers.delete(subscriber);
  };
}

/** Counts the replacements: a late answer can tell whether anything changed the session meanwhile. */
export function authSnapshotChanges(): number {
  return changes;
}
