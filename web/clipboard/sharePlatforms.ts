// The share platforms this page knows and the look-ups over them. Each window has its own copy:
// only the convert panel refreshes it from the service; the float-notify page keeps the built-in list.
import { fetch, invoke, serviceOrigin, Store } from "../platform";
import { defaultSharePlatforms } from "./defaultSharePlatforms";
import { isValidPlatformList, type SharePlatform } from "./sharePlatformTypes";

export { defaultSharePlatforms, isValidPlatformList };
export type { SharePlatform };

const storeFile = "share-platforms.json";
const sharePlatformsPath = "/v11/public/share-platforms";

/** The page's current list; only ever replaced whole, so a look-up sees one list or the other. */
export let sharePlatformList: readonly SharePlatform[] = defaultSharePlatforms;

/** Hands the hosts to the native watcher; a failed command is ignored. */
export async function pushShareHosts(list: readonly SharePlatform[]): Promise<void> {
  await invoke("set_ai_share_hosts", { hosts: list.map((row) => row.host) }).catch(() => undefined);
}

async function openStore(): Promise<Store | null> {
  try {
    return await Store.load(storeFile, { autoSave: false, defaults: {} });
  } catch {
    return null;
  }
}

async function storedList(store: Store): Promise<unknown> {
  try {
    return await store.get("platforms");
  } catch {
    return undefined;
  }
}

/**
 * Takes the stored list, pushes it, then asks the service for its list and takes, pushes and stores
 * that when it is valid. Never fails: every failure leaves the last good list in place.
 */
export async function refreshSharePlatforms(): Promise<void> {
  const store = await openStore();
  if (store) {
    const stored = await storedList(store);
    if (isValidPlatformList(stored)) sharePlatformList = stored;
  }
  await pushShareHosts(sharePlatformList);

  try {
    const response = await fetch(serviceOrigin + sharePlatformsPath);
    if (!response.ok) return;
    const body = await response.json<{ success?: unknown; data?: { platforms?: unknown } }>();
    const platforms = body?.success === true ? body.data?.platforms : undefined;
    if (!isValidPlatformList(platforms)) return;
    sharePlatformList = platforms;
    await pushShareHosts(platforms);
    if (store) {
      await store.set("platforms", platforms);
      await store.save();
    }
  } catch {
    // the service or the store failed: keep what we have, say nothing
  }
}

/** The first platform whose host equals the lower-cased host name. */
export function findPlatformByHost(host: string): SharePlatform | undefined {
  const wanted = host.toLowerCase();
  return sharePlatformList.find((row) => row.host === wanted);
}

export function findPlatformById(id: string | null | undefined): SharePlatform | undefined {
  if (!id) return undefined;
  return sharePlatformList.find((row) => row.platform === id);
}

/** The display names of the current list, each once, in order of first appearance. */
export function sharePlatformNames(): string[] {
  return [...new Set(sharePlatformList.map((row) => row.name))];
}

const linkPattern = /https:\/\/[^\s]+/g;
// Closing punctuation that ends a sentence rather than the link: ) , ， 。 ； ; ！ ! ？ ? ] }
const trailingPunctuation = /[),，。；;！!？?\]}]+$/;

function hostOf(link: string): string | null {
  try {
    return new URL(link).hostname;
  } catch {
    return null;
  }
}

/** The first share link of a listed platform in the text, exactly as written there, or null. */
export function extractShareLink(text: string | null | undefined): string | null {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return null;
  for (const [match] of trimmed.matchAll(linkPattern)) {
    const link = match.replace(trailingPunctuation, "");
    const host = hostOf(link);
    if (host !== null && findPlatformByHost(host)) return link;
  }
  return null;
}

/** The display name of the platform of the text's share link, or "AI". */
export function platformNameOfText(text: string): string {
  const link = extractShareLink(text);
  const host = link === null ? null : hostOf(link);
  return (host === null ? undefined : findPlatformByHost(host)?.name) ?? "AI";
}
