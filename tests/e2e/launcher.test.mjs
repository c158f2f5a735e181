// The launcher entry on a real display: installed into a prefix, it names the panel window's class,
// and its quit action ends the running program as Quit does, or does nothing when none runs.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import {
  binary, findProgramPid, listWindows, makeUserFolders, onCleanup, programEnv, startDisplay, startProcess, stopAll,
  waitFor, xprop,
} from "./lib/harness.mjs";

after(stopAll);

let display, prefix, entry;

/** The keys of one group of a desktop entry. */
function entryGroup(text, group) {
  const keys = {};
  let inGroup = false;
  for (const line of text.split("\n")) {
    if (line.startsWith("[")) inGroup = line === `[${group}]`;
    else if (inGroup && line.includes("=")) keys[line.slice(0, line.indexOf("="))] = line.slice(line.indexOf("=") + 1);
  }
  return keys;
}

before(async () => {
  display = await startDisplay();
  prefix = mkdtempSync(join(tmpdir(), "velmo-prefix-"));
  onCleanup(() => rmSync(prefix, { recursive: true, force: true }));
  const installed = spawnSync("cmake", ["--install", dirname(binary), "--prefix", prefix], { encoding: "utf8" });
  assert.equal(installed.status, 0, installed.stderr);
  const text = readFileSync(join(prefix, "share/applications/com.velmo.desktop.desktop"), "utf8");
  entry = { main: entryGroup(text, "Desktop Entry"), quit: entryGroup(text, "Desktop Action quit") };
});

/** Runs a desktop entry's Exec line (no field codes, no quoting in ours). */
const runExec = (exec, env) => startProcess(exec.split(" ")[0], exec.split(" ").slice(1), { env });

/**
 * The installed program started from the entry, and its panel window once mapped: by then it holds
 * the single-instance socket, so a quit request finds it (a request sent earlier finds no instance).
 */
async function launch(folders = makeUserFolders()) {
  const env = programEnv(display, folders);
  const program = runExec(entry.main.Exec, env);
  const pid = await waitFor("the program", () => findProgramPid(folders), { timeout: 20000 });
  const panel = await waitFor("its panel window", () =>
    listWindows(display).find((w) => w.title === "Velmo" && xprop(display, w.id, "_NET_WM_PID").endsWith(` ${pid}`)),
    { timeout: 20000 });
  return { folders, env, program, pid, panel };
}

test("the entry's window class is the panel window's, so the window groups under the launcher's icon", async () => {
  const { panel, program } = await launch();
  assert.equal(program.child.spawnargs[0], join(prefix, "bin/velmo-desktop"));
  const wmClass = xprop(display, panel.id, "WM_CLASS");
  const [, instance, windowClass] = /^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$/.exec(wmClass) ?? [];
  assert.equal(instance, "velmo-desktop", wmClass);
  assert.equal(windowClass, entry.main.StartupWMClass, wmClass);
});

test("退出 ends the running program with status 0; without one it does nothing and ends with 0", async () => {
  assert.equal(entry.quit.Name, "退出");
  const { env, program, folders } = await launch();
  const quit = runExec(entry.quit.Exec, env);
  assert.deepEqual(await quit.exited, { code: 0, signal: null });
  assert.deepEqual(await program.exited, { code: 0, signal: null });

  // Nothing runs now: the action ends at once with 0 and leaves no instance behind.
  const again = runExec(entry.quit.Exec, env);
  assert.deepEqual(await again.exited, { code: 0, signal: null });
  assert.equal(findProgramPid(folders), undefined);
  // A launch after it becomes the instance again.
  const next = await launch(folders);
  const quitNext = runExec(entry.quit.Exec, env);
  assert.deepEqual(await quitNext.exited, { code: 0, signal: null });
  assert.deepEqual(await next.program.exited, { code: 0, signal: null });
});
