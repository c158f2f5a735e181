// Driving the convert panel in the real program: a recording opener, the panel's buttons and texts,
// sign-in through the service's login page, and the files that land in the download folder.
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { cleanupMark, onCleanup, recordingOpener, startProcess, stopAll, waitFor } from "./harness.mjs";
import { startApp } from "./app.mjs";
import { startService } from "./service.mjs";

// On a loaded machine the driver now and then gives up creating the first browsing context; a second
// start on fresh folders goes through.
async function startAppRetrying(options) {
  const mark = cleanupMark();
  try {
    return await startApp(options);
  } catch (error) {
    if (!/session not created/.test(error.message)) throw error;
    await stopAll(mark);
    return startApp(options);
  }
}

/**
 * The program on the panel page with `xdg-open` replaced by a script that records its arguments,
 * and a watch on the session bus for the file manager's reveal call.
 * → the `startApp` object plus {opened(), revealCalls, downloads}
 */
export async function startPanelApp(options = {}) {
  const dir = mkdtempSync(join(tmpdir(), "velmo-e2e-bin-"));
  onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  const { path, log: openLog } = recordingOpener(dir);
  const app = await startAppRetrying({ env: { PATH: `${path}:${process.env.PATH}` }, ...options });
  // Nothing owns the file manager's name on the private bus, so the program's call is refused and it
  // falls back to opening the folder; the monitor still shows the call it made.
  const monitor = startProcess("dbus-monitor", ["--address", app.bus.address, "interface='org.freedesktop.FileManager1'"], {
    env: { PATH: process.env.PATH },
  });
  await monitor.waitForLine(/NameAcquired|signal/, 5000, { stream: "stdout" }).catch(() => undefined);
  const downloads = join(app.folders.HOME, "Downloads");
  return {
    ...app,
    downloads,
    /** The arguments `xdg-open` was started with so far, one per call. */
    opened: () => readFileSync(openLog, "utf8").split("\n").filter(Boolean),
    /** dbus-monitor's lines: method calls to the file manager appear here. */
    revealLines: monitor.stdoutLines,
  };
}

/**
 * The stand-in service, reset, and the program on the panel page (`startPanelApp`, with `options`
 * for `startApp`). → {service, app, session, page}
 */
export async function startServiceAndPanel(options) {
  const service = await startService();
  await service.reset();
  const app = await startPanelApp(options);
  return { service, app, session: app.session, page: panelPage(app.session) };
}

/** Page helpers for one WebDriver session on the panel. */
export function panelPage(session) {
  const page = {
    /** innerText of the first element matching `css`, or null. */
    text: (css) => session.execute("const e = document.querySelector(arguments[0]); return e ? e.innerText : null", css),
    exists: (css) => session.execute("return !!document.querySelector(arguments[0])", css),
    /** Waits until the first element matching `css` has text equal to or matching `expected`. */
    waitText: (css, expected, timeout = 15000) =>
      waitFor(`${css} to read ${expected}`, async () => {
        const text = await page.text(css);
        if (text === null) return false;
        return (expected instanceof RegExp ? expected.test(text) : text.trim() === expected) && text;
      }, { timeout }),
    waitGone: (css, timeout = 15000) => waitFor(`${css} to go`, async () => !(await page.exists(css)), { timeout }),
    /** The button (inside `scope`) whose text is `label`, waited for. */
    button: (label, scope = "body") =>
      waitFor(`the button "${label}"`, async () => {
        const found = await session.execute(
          `return [...document.querySelectorAll(arguments[0] + " button, " + arguments[0] + " [role=button]")]
             .find((b) => b.innerText.trim() === arguments[1] || b.getAttribute("aria-label") === arguments[1]) ?? null`,
          scope,
          label,
        );
        return found && Object.values(found)[0];
      }),
    /** The template picker's card named `name`, waited for. */
    templateCard: (name) =>
      waitFor(`the card ${name}`, async () => {
        const found = await session.execute(
          `return [...document.querySelectorAll(".tp-card")].find((c) => c.querySelector(".tp-card__name").innerText === arguments[0]) ?? null`,
          name,
        );
        return found && Object.values(found)[0];
      }),
    click: async (label, scope) => session.click(await page.button(label, scope)),
    isDisabled: (label, scope) =>
      page.button(label, scope).then((id) => session.property(id, "disabled")),
    /** Types into the element matching `css` as the keyboard would; a line feed is the Enter key. */
    type: async (css, text) => {
      const element = await session.waitForElement(css);
      await session.command("POST", `/element/${element}/value`, { text: text.replaceAll("\n", "\uE007") });
    },
    /** The format buttons' labels and whether each is disabled. */
    formats: () =>
      session.execute(
        "return [...document.querySelectorAll('.cv-formats .cv-format')].map((b) => [b.innerText.trim(), b.disabled])",
      ),
  };
  return page;
}

/** Signs in through the service's login page in the login overlay, which the page fills in itself. */
export async function signInThroughLoginPage(page, service, phone = "13800000000") {
  await service.control("POST", "/pages", { login: { autoLogin: { phone, password: "velmo-test" } } });
  await page.click("登录账号");
  await page.waitGone(".cv-login", 20000);
  await page.waitGone(".overlay-backdrop", 20000);
}

export function listDownloads(dir) {
  return existsSync(dir) ? readdirSync(dir).filter((name) => !name.startsWith(".")).sort() : [];
}

/** Waits for the one file that is in `dir` but not in `before`; → {name, path, bytes}. */
export async function waitForNewFile(dir, before) {
  const name = await waitFor("a new file in the download folder", () => listDownloads(dir).find((n) => !before.includes(n)), { timeout: 20000 });
  const path = join(dir, name);
  return { name, path, bytes: readFileSync(path) };
}

/**
 * The members of a zip archive (a .docx or .xlsx) from its central directory: name → text reader.
 * Throws when the bytes are not a zip archive.
 */
export function zipArchive(bytes) {
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error("not a zip archive");
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const members = new Map();
  for (let i = 0; i < count; i++) {
    if (bytes.readUInt32LE(at) !== 0x02014b50) throw new Error("broken zip central directory");
    const method = bytes.readUInt16LE(at + 10);
    const size = bytes.readUInt32LE(at + 20);
    const nameLength = bytes.readUInt16LE(at + 28);
    const skip = nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const name = bytes.subarray(at + 46, at + 46 + nameLength).toString("utf8");
    members.set(name, () => {
      const start = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
      const data = bytes.subarray(start, start + size);
      return (method === 8 ? inflateRawSync(data) : data).toString("utf8");
    });
    at += 46 + skip;
  }
  return members;
}
