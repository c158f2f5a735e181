// The desktop around the program: a private D-Bus session bus with an unlocked keyring, the X
// clipboard, and the requests that clients send to the window manager. Everything started here
// is stopped by `stopAll`.
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { deflateSync } from "node:zlib";
import { onCleanup, startProcess, waitFor } from "./harness.mjs";

const run = promisify(execFile);

const xmlText = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// A session bus that starts no services by activation: only what the test starts is on it, so
// nothing outlives the test and no second keyring daemon can be activated behind our back.
function busConfig(socket) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${xmlText(socket)}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

/**
 * A private session bus in the folders' runtime directory.
 * → {address, env: {DBUS_SESSION_BUS_ADDRESS}, process}
 */
export async function startSessionBus(folders) {
  const config = join(folders.root, "session-bus.conf");
  writeFileSync(config, busConfig(join(folders.XDG_RUNTIME_DIR, "bus")));
  const daemon = startProcess("dbus-daemon", [`--config-file=${config}`, "--nofork", "--nopidfile", "--print-address=1"], {
    env: { PATH: process.env.PATH },
  });
  const address = (await daemon.waitForLine(/^unix:/, 10000, { stream: "stdout" })).trim();
  return { address, env: { DBUS_SESSION_BUS_ADDRESS: address }, process: daemon };
}

async function busCall(address, args) {
  const { stdout } = await run("dbus-send", ["--session", "--print-reply", ...args], {
    env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: address },
    timeout: 5000,
  });
  return stdout;
}

/** The Secret Service's default collection, when it exists and is unlocked. */
async function unlockedDefaultCollection(address) {
  const alias = await busCall(address, [
    "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", "string:default",
  ]);
  const path = /object path "([^"]+)"/.exec(alias)?.[1];
  if (!path || path === "/") return undefined;
  const locked = await busCall(address, [
    "--dest=org.freedesktop.secrets", path, "org.freedesktop.DBus.Properties.Get",
    "string:org.freedesktop.Secret.Collection", "string:Locked",
  ]);
  return /boolean false/.test(locked) ? path : undefined;
}

/**
 * gnome-keyring's secrets component on `bus`, its login keyring (in the folders' data home)
 * created and unlocked with `password`; resolves once the default collection is unlocked.
 * → {collection, password, process}
 */
export async function startKeyring(bus, folders, { password = "velmo-e2e" } = {}) {
  const { root, ...xdg } = folders;
  const daemon = startProcess("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: { PATH: process.env.PATH, ...xdg, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ["pipe", "pipe", "pipe"],
  });
  daemon.child.stdin.end(password);
  const collection = await waitFor("an unlocked keyring on the session bus", async () => {
    if (daemon.ended) throw Object.assign(new Error(`gnome-keyring-daemon ended: ${daemon.stderrLines.join(" | ")}`), { final: true });
    return unlockedDefaultCollection(bus.address);
  });
  return { collection, password, process: daemon };
}

// Owns a name on the bus and never reads a message: every call to it waits for an answer that
// does not come, as with a service that hangs. Debian's python3-dbus, without a main loop.
const silentOwnerScript = `
import sys, time, dbus
bus = dbus.SessionBus()
if bus.request_name(sys.argv[1], dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("cannot own " + sys.argv[1])
print("owned", flush=True)
while True:
    time.sleep(3600)
`;

/**
 * A service on `bus` that owns `name` (default the Secret Service's) and never answers; resolves
 * once it owns the name. → the process
 */
export async function startSilentOwner(bus, name = "org.freedesktop.secrets") {
  const owner = startProcess("/usr/bin/python3", ["-c", silentOwnerScript, name], {
    env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  await owner.waitForLine(/^owned$/, 10000, { stream: "stdout" });
  return owner;
}

/**
 * Makes a new owner of the display's CLIPBOARD selection offering `data` (a string or Buffer) as
 * `type` (default: text, in every text target). The owner, an xclip process, serves requests until
 * another client takes the selection or `stopAll`; resolves once it owns the selection.
 */
export async function setClipboard(display, data, { type } = {}) {
  const owner = startProcess("xclip", ["-quiet", "-selection", "clipboard", ...(type ? ["-t", type] : []), "-i"], {
    env: { PATH: process.env.PATH, DISPLAY: display },
    stdio: ["pipe", "ignore", "pipe"],
  });
  owner.child.stdin.end(data);
  await owner.waitForLine(/^Waiting for selection requests/, 5000);
  return owner;
}

/** The CLIPBOARD selection's text as another client reads it (empty when nobody owns it). */
export async function readClipboard(display) {
  try {
    const { stdout } = await run("xclip", ["-o", "-selection", "clipboard"], { env: { PATH: process.env.PATH, DISPLAY: display }, timeout: 5000 });
    return stdout;
  } catch {
    return "";
  }
}

/** Leaves the CLIPBOARD selection without an owner (the last owner set here ends). */
export async function clearClipboard(display) {
  const owner = await setClipboard(display, "");
  owner.kill("SIGTERM");
  await owner.exited;
}

/**
 * Records the client messages that clients send to the window manager through the root window
 * (iconify, maximise, move-resize …), which reach the root without a window manager running.
 * → {messages: [{window, type}], waitFor(type, window)}
 */
export async function watchRootMessages(display) {
  const env = { PATH: process.env.PATH, DISPLAY: display };
  const xev = startProcess("stdbuf", ["-oL", "xev", "-root", "-event", "substructure", "-event", "property"], { env });
  const messages = [];
  let pending;
  const parse = () => {
    for (const line of xev.stdoutLines.splice(0)) {
      const event = /^ClientMessage event,.* window (0x[0-9a-f]+),/.exec(line);
      if (event) pending = event[1];
      const type = /message_type 0x[0-9a-f]+ \(([^)]+)\)/.exec(line);
      if (type && pending) {
        messages.push({ window: pending, type: type[1] });
        pending = undefined;
      }
    }
    return messages;
  };
  // Listening once a property change on the root comes through.
  await waitFor("xev to listen on the root window", async () => {
    await run("xprop", ["-root", "-f", "_VELMO_E2E_PING", "8s", "-set", "_VELMO_E2E_PING", "ping"], { env });
    await new Promise((resolve) => setTimeout(resolve, 100));
    return xev.stdoutLines.some((line) => line.startsWith("PropertyNotify event"));
  }, { timeout: 5000, interval: 0 });
  return {
    get messages() {
      return parse();
    },
    /** Resolves with the first message of `type` (for `window`, an X id as "0x…", when given). */
    waitFor(type, window, timeout = 5000) {
      const id = window === undefined ? undefined : Number(window);
      return waitFor(`a ${type} message`, () => parse().find((m) => m.type === type && (id === undefined || Number(m.window) === id)), {
        timeout,
        interval: 50,
      });
    },
  };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

/** A PNG image of one colour, e.g. for `setClipboard(display, png, {type: "image/png"})`. */
export function solidPng(width, height, [r, g, b] = [200, 60, 40]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", pixels),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
