// One call for the usual end-to-end set-up: a private display (or the one given), private user
// folders, a session bus with an unlocked keyring, and the program started by WebKitWebDriver.
import { findProgramPid, makeUserFolders, programEnv, startDisplay, waitFor } from "./harness.mjs";
import { clearClipboard, setClipboard, startKeyring, startSessionBus, startSilentOwner } from "./desktop.mjs";
import { startWindowManager } from "./pointer.mjs";
import { startSession } from "./webdriver.mjs";

/**
 * Starts the program under WebDriver; the session is on the convert panel once its page has
 * rendered. Start the stand-in service first (`useService`) when the test needs it.
 * Options: `display` (reuse one), `keyring` (default true; false: no credential store; "silent": a
 * Secret Service that never answers), `args` (more program arguments), `env` (more program
 * environment), `program` (another copy of the program to run), `prepare(folders)` (runs before
 * the program starts, e.g. to leave files in its data folder), `windowManager` (start one on a new
 * display first, for real input where focus matters).
 * → {display, folders, env, bus, keyring, session, pid(), setClipboard(data, opts), clearClipboard()}
 */
export async function startApp({ display, keyring = true, args = [], env = {}, program, prepare, windowManager = false } = {}) {
  const folders = makeUserFolders();
  if (!display) {
    display = await startDisplay();
    if (windowManager) await startWindowManager(display, folders);
  }
  await prepare?.(folders);
  const bus = await startSessionBus(folders);
  const secrets = keyring === "silent" ? await startSilentOwner(bus) : keyring ? await startKeyring(bus, folders) : undefined;
  const appEnv = programEnv(display, folders, { ...bus.env, ...env });
  const session = await startSession(appEnv, { args, ...(program ? { program } : {}) });
  await session.switchToPage("convert-panel");
  await waitFor("the panel page to render", () => session.execute("return document.getElementById('root')?.childElementCount > 0"));
  return {
    display,
    folders,
    env: appEnv,
    bus,
    keyring: secrets,
    session,
    /** The program's process id. */
    pid: () => waitFor("the program's pid", () => findProgramPid(folders)),
    setClipboard: (data, options) => setClipboard(display, data, options),
    clearClipboard: () => clearClipboard(display),
  };
}
