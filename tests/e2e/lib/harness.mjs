// End-to-end harness: a private X display, a private set of user folders, the real program
// (directly or through WebKitWebDriver), and clean-up of everything started, also when a test fails.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, chmodSync, readFileSync, readdirSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";
import { afterEach } from "node:test";

export const repoRoot = resolve(new URL("../../..", import.meta.url).pathname);
export const binary = process.env.VELMO_BINARY ?? join(repoRoot, "build", "velmo-desktop");

const cleanups = [];
let exitHookInstalled = false;

/** Registers `fn` to run at `stopAll` (latest first), or at exit if the process ends before. */
export function onCleanup(fn) {
  cleanups.push(fn);
  if (!exitHookInstalled) {
    exitHookInstalled = true;
    process.on("exit", () => {
      for (const cleanup of cleanups.splice(0).reverse()) {
        try {
          cleanup();
        } catch {}
      }
    });
    // A run stopped from outside (the runner's time-out, Ctrl+C) cleans up too.
    for (const [signal, code] of [["SIGINT", 130], ["SIGTERM", 143], ["SIGHUP", 129]])
      process.once(signal, () => process.exit(code));
  }
}

/** A position in the clean-up list, for `stopAll(mark)`. */
export function cleanupMark() {
  return cleanups.length;
}

/**
 * Stops everything started (register with `after(stopAll)`), latest first; with a number from
 * `cleanupMark()`, only what was started since then.
 */
export async function stopAll(mark) {
  const since = typeof mark === "number" ? mark : 0;
  for (const cleanup of cleanups.splice(since).reverse()) {
    try {
      await cleanup();
    } catch {}
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` until it returns a truthy value; an error with `final: true` ends the wait at once. */
export async function waitFor(what, check, { timeout = 10000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      if (error?.final) throw error;
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ""}`);
}

function killTree(child, signal = "SIGKILL") {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    try {
      child.kill(signal);
    } catch {}
  }
}

// Content security policy violations fail the test in which they are logged. Test builds write
// the pages' console messages to standard output ("<url>:<line>: CONSOLE SECURITY ERROR Refused to …"), which
// reaches the output of the program or of the driver that started it; each test checks the lines
// that came since the test before it, the ones of `before` hooks included.
const outputs = [];
let expectedViolations = [];

/** Lets the current test log violations whose line matches `pattern` (a test of the policy itself). */
export function expectPolicyViolations(pattern) {
  expectedViolations.push(pattern);
}

afterEach(() => {
  const found = [];
  for (const output of outputs)
    for (const stream of ["stdout", "stderr"]) {
      const lines = output.lines[stream];
      for (const line of lines.slice(output.checked[stream]))
        if (/\bCONSOLE SECURITY /.test(line) && /Content Security Policy/i.test(line) && !expectedViolations.some((p) => p.test(line)))
          found.push(line);
      output.checked[stream] = lines.length;
    }
  expectedViolations = [];
  if (found.length) throw new Error(`content security policy violations:\n${found.join("\n")}`);
});

/** Spawns a process in its own process group, killed at clean-up. Its output is kept line by line. */
export function startProcess(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ["ignore", "pipe", "pipe"], ...options });
  const lines = { stdout: [], stderr: [] };
  outputs.push({ lines, checked: { stdout: 0, stderr: 0 } });
  for (const stream of ["stdout", "stderr"]) {
    let buffer = "";
    child[stream]?.setEncoding("utf8");
    child[stream]?.on("data", (chunk) => {
      buffer += chunk;
      let newline;
      while ((newline = buffer.indexOf("\n")) >= 0) {
        lines[stream].push(buffer.slice(0, newline));
        buffer = buffer.slice(newline + 1);
      }
    });
  }
  let ended;
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => {
      ended = { code, signal };
      resolve(ended);
    }),
  );
  onCleanup(() => killTree(child));
  return {
    child,
    pid: child.pid,
    stderrLines: lines.stderr,
    stdoutLines: lines.stdout,
    exited,
    /** The exit status once the process has ended, else undefined. */
    get ended() {
      return ended;
    },
    /**
     * Resolves with the first line matching `pattern` among the lines from index `since` on
     * (`stream` "stderr" or "stdout"); fails early when the process ends without one.
     */
    waitForLine(pattern, timeout = 10000, { since = 0, stream = "stderr" } = {}) {
      return waitFor(
        `a ${stream} line matching ${pattern}`,
        () => {
          const line = lines[stream].slice(since).find((l) => pattern.test(l));
          if (line === undefined && ended) {
            const message = `${command} ended (${JSON.stringify(ended)}): ${lines.stderr.slice(-5).join(" | ")}`;
            throw Object.assign(new Error(message), { final: true });
          }
          return line;
        },
        { timeout, interval: 50 },
      );
    },
    kill: (signal) => killTree(child, signal),
  };
}

/**
 * A private Xvfb display; returns its DISPLAY value. Servers started at the same moment in other
 * namespaces share /tmp for their lock files, and one now and then gives up while choosing its
 * display: it is started again, up to three times.
 */
export async function startDisplay({ width = 1920, height = 1080 } = {}) {
  let failure;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
      detached: true,
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    onCleanup(() => killTree(xvfb));
    let errors = "";
    xvfb.stderr.on("data", (chunk) => {
      errors = (errors + chunk).slice(-4096);
    });
    try {
      const number = await new Promise((resolve, reject) => {
        let text = "";
        xvfb.stdio[3].on("data", (chunk) => {
          text += chunk;
          if (text.includes("\n")) resolve(text.trim());
        });
        xvfb.on("exit", () => reject(new Error(`Xvfb exited: ${errors.trim().split("\n").slice(-3).join(" / ")}`)));
      });
      return `:${number}`;
    } catch (error) {
      failure = error;
    }
  }
  throw failure;
}

/** Private HOME, runtime and XDG folders, removed at clean-up. */
export function makeUserFolders() {
  const root = mkdtempSync(join(tmpdir(), "velmo-e2e-"));
  const folders = {
    root,
    HOME: join(root, "home"),
    XDG_RUNTIME_DIR: join(root, "runtime"),
    XDG_DATA_HOME: join(root, "home/.local/share"),
    XDG_CONFIG_HOME: join(root, "home/.config"),
    XDG_CACHE_HOME: join(root, "home/.cache"),
  };
  for (const [key, path] of Object.entries(folders)) if (key !== "root") mkdirSync(path, { recursive: true });
  chmodSync(folders.XDG_RUNTIME_DIR, 0o700);
  onCleanup(() => rmSync(root, { recursive: true, force: true }));
  return folders;
}

/**
 * A stand-in for the system's open command in `dir`/bin that appends its arguments, one per line,
 * to `dir`/xdg-open.log (after their count, with `countArguments`). Put `path` first on PATH.
 * → {path, log}
 */
export function recordingOpener(dir, { countArguments = false } = {}) {
  const path = join(dir, "bin");
  const log = join(dir, "xdg-open.log");
  mkdirSync(path, { recursive: true });
  writeFileSync(log, "");
  const script = join(path, "xdg-open");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' ${countArguments ? '"$#" ' : ""}"$@" >> '${log}'\n`);
  chmodSync(script, 0o755);
  return { path, log };
}

/**
 * Paths of the files under `root` whose bytes hold any of `needles`. Files that vanish while
 * being listed (a store's temporary file renamed into place) are skipped; the renamed file is read.
 */
export function filesContaining(root, needles) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path, { throwIfNoEntry: false });
      if (info?.isDirectory()) walk(path);
      else if (info?.isFile()) {
        let bytes;
        try {
          bytes = readFileSync(path);
        } catch (error) {
          if (error.code === "ENOENT") continue;
          throw error;
        }
        if (needles.some((needle) => bytes.includes(needle))) found.push(path);
      }
    }
  };
  walk(root);
  return found;
}

/**
 * The environment of a program run: the display, the private folders, no inherited session.
 * Without a bus in `extra` (`startSessionBus`), the session bus is switched off: otherwise GLib
 * would autolaunch one through X that outlives the test.
 */
export function programEnv(display, folders, extra = {}) {
  const { root, ...xdg } = folders;
  return {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    DISPLAY: display,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    ...xdg,
    ...extra,
  };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

/** Top-level X windows by title: [{id, title, width, height, x, y}]. */
export function listWindows(display) {
  const out = spawnSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  const windows = [];
  const pattern = /^\s+(0x[0-9a-f]+) "([^"]*)":.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/;
  for (const line of out.stdout.split("\n")) {
    const m = pattern.exec(line);
    if (m) windows.push({ id: m[1], title: m[2], width: +m[3], height: +m[4], x: +m[5], y: +m[6] });
  }
  return windows;
}

export function windowInfo(display, id) {
  const out = spawnSync("xwininfo", ["-id", id], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  const field = (name) => new RegExp(`${name}:\\s+(.*)`).exec(out.stdout)?.[1]?.trim();
  return { mapState: field("Map State"), width: +field("Width"), height: +field("Height"), x: +field("Absolute upper-left X"), y: +field("Absolute upper-left Y") };
}

export function xprop(display, id, property) {
  return spawnSync("xprop", ["-id", id, property], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" }).stdout.trim();
}

export function procStatus(pid) {
  return readFileSync(`/proc/${pid}/status`, "utf8");
}

/** The ids of the live processes below `pid` (children, their children …), by walking /proc. */
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (state !== "Z") parents.set(Number(entry), Number(ppid));
    } catch {}
  }
  const found = [];
  const walk = (parent) => {
    for (const [child, ppid] of parents) if (ppid === parent) found.push(child), walk(child);
  };
  walk(pid);
  return found;
}

/** The pid of the program running with these private folders (started by the driver or directly). */
export function findProgramPid(folders) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readlinkSync(`/proc/${entry}/exe`).endsWith("/velmo-desktop")) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      if (environ.includes(`XDG_RUNTIME_DIR=${folders.XDG_RUNTIME_DIR}`)) return Number(entry);
    } catch {}
  }
  return undefined;
}
