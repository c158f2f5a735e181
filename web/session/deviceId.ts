import { authFile } from "./authFile";
import { randomId } from "./randomId";

/** A device-identifier read never keeps its caller waiting longer than this. */
export const DEVICE_ID_WAIT_MS = 1500;

let generated: string | undefined;

// Made at most once per page: the fallback of every read and the value stored when none is.
function pageDeviceId(): string {
  generated ??= `desktop_${randomId()}`;
  return generated;
}

async function storedDeviceId(): Promise<string> {
  const file = await authFile();
  const stored = await file.get("device_id");
  if (typeof stored === "string" && stored.trim() !== "") return stored;
  const id = pageDeviceId();
  await file.set("device_id", id);
  await file.save();
  return id;
}

/** The installation's device identifier; always a text, within about 1500 ms. */
export function getDeviceId(): Promise<string> {
  return new Promise((resolve) => {
    // A store read that loses the race still runs to its end and may still store the identifier.
    const timer = setTimeout(() => resolve(pageDeviceId()), DEVICE_ID_WAIT_MS);
    storedDeviceId().then(
      (id) => {
        clearTimeout(timer);
        resolve(id);
      },
      () => {
        clearTimeout(timer);
        resolve(pageDeviceId());
      },
    );
  });
}
