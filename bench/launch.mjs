#!/usr/bin/env node
// Launch benchmark: launch to the drawn panel (fresh profile, then the same profile again), memory
// with both windows open, and CPU time while idle with the panel shown and hidden; for the program
// and for the floor, a bare WebKitGTK view loading the same page from files with the bridge
// stubbed in the page (bench/bridge_stub.js), so it draws the same panel. See bench/README.md.
//
//   node bench/launch.mjs [--runs N] [--memory-runs N] [--settle S] [--idle S] [--idle-settle S] [--idle-trace]
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import {
  binary, cleanupMark, descendants, listWindows, makeUserFolders, programEnv, repoRoot, sleep, startDisplay,
  startProcess, stopAll, waitFor, windowInfo,
} from "../tests/e2e/lib/harness.mjs";
import { setClipboard, startKeyring, startSessionBus } from "../tests/e2e/lib/desktop.mjs";
import { median, reportRow } from "./rows.mjs";
import { startService } from "../tests/e2e/lib/service.mjs";
import { startSession } from "../tests/e2e/lib/webdriver.mjs";

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "2" },
    "memory-runs": { type: "string", default: "1" },
    settle: { type: "string", default: "3" },
    idle: { type: "string", default: "30" },
    "idle-settle": { type: "string", default: "40" },
    "idle-trace": { type: "boolean", default: false },
  },
});
const runs = Number(options.runs);
const memoryRuns = Number(options["memory-runs"]);
const settleMs = Number(options.settle) * 1000;
const idleMs = Number(options.idle) * 1000;
// How long after its window maps a subject is left before its idle span is measured: the tails of
// start-up (the web process's first collections of its page's garbage; in the UI process, the
// memory of the script contexts that carried the bridge's first messages, given back to the
// system page by page) last about 35 s after launch; what "leave it alone" measures comes after.
const idleSettleMs = Number(options["idle-settle"]) * 1000;

const out = join(repoRoot, "build", "bench");
mkdirSync(out, { recursive: true });

// ---- the floor: a bare web view, and the panel's page as files ----

function buildBare() {
  const source = join(repoRoot, "bench", "bare_webview.c");
  const target = join(out, "bare_webview");
  if (existsSync(target) && statSync(target).mtimeMs > statSync(source).mtimeMs) return target;
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], { encoding: "utf8" });
  execFileSync("sh", ["-c", `gcc -O2 -Wall -Wextra -o "$0" "$1" ${flags}`, target, source], { stdio: "inherit" });
  return target;
}

// The embedded front end as files: the entry page, with its absolute asset paths made relative,
// and the assets beside it. The bare view loads the same bytes as the panel (the entry page, the
// entry module and the chunks it imports, the style sheet), so the same parse, script and layout
// work, from file: URLs instead of the application scheme.
function buildPage() {
  const dist = join(repoRoot, "dist");
  const folder = join(out, "page");
  rmSync(folder, { recursive: true, force: true });
  cpSync(dist, folder, { recursive: true });
  const html = readFileSync(join(dist, "index.html"), "utf8").replace(/(src|href)="\/assets\//g, '$1="./assets/');
  writeFileSync(join(folder, "index.html"), html);
  // The pages' own chunks load on demand, with their files preloaded from the site's root; from
  // files they are found beside the page instead.
  const entry = /src="\.\/assets\/([^"]+\.js)"/.exec(html)?.[1];
  const entryCode = entry ? readFileSync(join(dist, "assets", entry), "utf8") : "";
  const preloadBase = /function\((\w+)\)\{return`\/`\+\1\}/;
  if (!preloadBase.test(entryCode)) throw new Error("the entry script's preload base was not found");
  writeFileSync(join(folder, "assets", entry), entryCode.replace(preloadBase, "function($1){return new URL($1,document.baseURI).href}"));
  // What the entry page pulls in before it renders: its scripts and style sheets, the chunks those
  // scripts import statically, and the panel's page with what it imports.
  const loaded = new Set();
  const visit = (asset) => {
    if (loaded.has(asset)) return;
    loaded.add(asset);
    if (!asset.endsWith(".js")) return;
    const code = readFileSync(join(dist, "assets", asset), "utf8");
    for (const [, name] of code.matchAll(/(?:^|[;\s}])(?:import|from)\s*["']\.\/([^"']+\.js)["']/g)) visit(name);
  };
  for (const [, asset] of html.matchAll(/(?:src|href)="\.\/assets\/([^"]+)"/g)) visit(asset);
  const panel = /assets\/(ConvertPanelPage-[^"]+\.js)/.exec(entryCode)?.[1];
  if (!panel) throw new Error("the panel's page chunk was not found");
  visit(panel);
  let bytes = Buffer.byteLength(html);
  for (const asset of loaded) bytes += statSync(join(dist, "assets", asset)).size;
  const file = join(folder, "index.html");
  return { uri: `${pathToFileURL(file).href}#/convert-panel`, programBytes: bytes, files: loaded.size + 1 };
}

// ---- measurements ----

function processTree(pid) {
  return [pid, ...descendants(pid)];
}

function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

/** RSS and PSS (kB, from smaps_rollup) summed over the processes. */
function memory(pids) {
  const total = { rss: 0, pss: 0, byProcess: [] };
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const rss = Number(/^Rss:\s+(\d+) kB/m.exec(rollup)[1]);
      const pss = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
      total.rss += rss;
      total.pss += pss;
      total.byProcess.push({ pid, name: commandName(pid), rss, pss });
    } catch {}
  }
  return total;
}

const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

/** Milliseconds since the epoch at which the process started (10 ms resolution). */
function startedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - uptime * 1000 + (startTicks / ticksPerSecond) * 1000;
}


// Everything one launch of a subject needs: its folders (a fresh profile unless given), a session
// bus (and a keyring for the program, as on a desktop), the environment.
async function desktopFor(subject, display, folders = makeUserFolders()) {
  const bus = await startSessionBus(folders);
  if (subject.keyring) await startKeyring(bus, folders);
  return { folders, env: programEnv(display, folders, bus.env) };
}

function uiPid(folders, exe) {
  for (const pid of descendants(process.pid)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").startsWith(exe)) continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`XDG_RUNTIME_DIR=${folders.XDG_RUNTIME_DIR}`)) return pid;
    } catch {}
  }
  return undefined;
}

/**
 * One launch through WebDriver, in `folders` (a fresh profile when not given): from the start of
 * the UI process to the frame that first draws the whole panel (the page's "velmo:panel-drawn"
 * mark), read back once the session stands, so the reading does not disturb the launch. Also the
 * panel's markup, to check that both subjects drew the same.
 */
async function timeLaunch(subject, display, folders) {
  const mark = cleanupMark();
  try {
    const desktop = await desktopFor(subject, display, folders);
    const session = await startSession(desktop.env, { program: subject.exe, args: subject.args });
    const page = await waitFor(`the drawn panel (${subject.name})`, () =>
      session.execute(`const drawn = performance.getEntriesByName("velmo:panel-drawn")[0];
        return drawn && { origin: performance.timeOrigin, drawn: drawn.startTime, markup: document.getElementById("root").innerHTML };`),
      { timeout: 30000, interval: 50 });
    const started = startedAt(uiPid(desktop.folders, subject.exe));
    return { launchToDrawn: page.origin + page.drawn - started, launchToNavigation: page.origin - started, markup: page.markup };
  } finally {
    await stopAll(mark);
  }
}

/** A launch without automation; returns once the window is mapped and `settleMs` has passed. */
async function launchPlain(subject, display) {
  const { env } = await desktopFor(subject, display);
  const ui = startProcess(subject.exe, subject.plainArgs, { env });
  await waitFor(`the ${subject.name} window`, () =>
    listWindows(display).some((w) => w.title === subject.title && windowInfo(display, w.id).mapState === "IsViewable"),
    { timeout: 20000, interval: 10 }).catch((error) => {
    const windows = listWindows(display).map((w) => `${w.title}: ${windowInfo(display, w.id).mapState}`);
    throw new Error(`${error.message}\nwindows: ${windows.join(", ")}\nexit: ${JSON.stringify(ui.ended)}\n${ui.stderrLines.join("\n")}`);
  });
  if (subject.bothWindows) {
    // A share link on the pasteboard brings up the float-notify window beside the panel.
    await setClipboard(display, "https://chat.deepseek.com/a/chat/s/launch-bench");
  }
  if (subject.bothWindows || subject.secondWindow) {
    // It has no title, so it is found by its size.
    await waitFor("the float-notify window", () =>
      execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" }).includes(" 360x76+"),
      { timeout: 20000, interval: 50 });
  }
  await sleep(settleMs);
  return { pid: ui.pid, process: ui };
}

/** CPU time (ms) of every thread of the processes, by thread, from the kernel's schedstat (ns). */
function cpuMs(pids) {
  const times = new Map();
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {}
    const name = commandName(pid);
    for (const task of tasks) {
      try {
        const thread = readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim();
        times.set(task, { name, thread, ms: Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]) / 1e6 });
      } catch {}
    }
  }
  return times;
}

/** CPU time spent between two readings, over the threads of the later one: {ms, byProcess, byThread}. */
function cpuSpent(before, after) {
  const byProcess = {};
  const byThread = {};
  let ms = 0;
  for (const [task, { name, thread, ms: now }] of after) {
    const spent = now - (before.get(task)?.ms ?? 0);
    ms += spent;
    byProcess[name] = (byProcess[name] ?? 0) + spent;
    byThread[`${name}/${thread}`] = (byThread[`${name}/${thread}`] ?? 0) + spent;
  }
  return { ms, byProcess, byThread };
}

/** The count of memory mappings of each web process: the engine's periodic memory check reads
 * them all, so its cost follows that count. */
function mappingsOf(pids) {
  const counts = [];
  for (const pid of pids) {
    try {
      if (commandName(pid).startsWith("WebKitWebProc")) counts.push(readFileSync(`/proc/${pid}/maps`, "utf8").split("\n").length - 1);
    } catch {}
  }
  return counts;
}

/** Every 250 ms, the threads that ran (≥ 0.3 ms), as lines timed from the start; `mark` notes an event. */
function traceOf(pids) {
  const start = Date.now();
  const at = () => `${((Date.now() - start) / 1000).toFixed(2).padStart(7)} s`;
  const lines = [];
  let last = cpuMs(pids());
  const timer = setInterval(() => {
    const now = cpuMs(pids());
    const busy = Object.entries(cpuSpent(last, now).byThread).filter(([, ms]) => ms >= 0.3);
    last = now;
    if (busy.length) lines.push(`${at()}  ${busy.map(([thread, ms]) => `${thread} ${ms.toFixed(1)}`).join(", ")}`);
  }, 250);
  return {
    mark: (what) => lines.push(`${at()}  -- ${what}`),
    stop: () => {
      clearInterval(timer);
      return lines;
    },
  };
}

/** CPU time over the idle span, panel shown or hidden (by a close request, as the user hides it). */
async function idleOf(subject, hidden, display) {
  const launched = await launchPlain({ ...subject, bothWindows: false, secondWindow: false }, display);
  const pids = () => processTree(launched.pid);
  const trace = options["idle-trace"] ? traceOf(pids) : null;
  trace?.mark(`the window mapped ${settleMs / 1000} s ago`);
  await sleep(idleSettleMs);
  if (hidden) {
    const window = listWindows(display).find((w) => w.title === subject.title);
    trace?.mark("close request");
    execFileSync(closer, [window.id], { env: { ...process.env, DISPLAY: display } });
    await waitFor("the window to be hidden", () => windowInfo(display, window.id).mapState !== "IsViewable", { timeout: 5000, interval: 20 });
    await sleep(1000);
  }
  trace?.mark("the span starts");
  const before = cpuMs(pids());
  await sleep(idleMs);
  const spent = cpuSpent(before, cpuMs(pids()));
  trace?.mark("the span ends");
  return { ...spent, mappings: mappingsOf(pids()), trace: trace?.stop() };
}

// ---- the run ----

const stub = join(repoRoot, "bench", "bridge_stub.js");
const program = { name: "program", exe: binary, args: [], plainArgs: [], title: "Velmo", keyring: true, bothWindows: true };
const page = buildPage();
const floatUri = page.uri.replace("#/convert-panel", "#/float-notify");
const bare = {
  name: "bare web view", exe: buildBare(), args: ["--stub", stub, page.uri], title: "bare webview", keyring: false,
  plainArgs: ["--stub", stub, "--second", floatUri, page.uri], secondWindow: true,
};
if (!existsSync(binary)) throw new Error(`${binary} is missing: run \`make native\` first`);
const closer = join(out, "close_window");
execFileSync("gcc", ["-O2", join(repoRoot, "bench/close_window.c"), "-lX11", "-o", closer]);

// Whatever happens, everything started is stopped: a run that fails leaves no service on its port
// and no display or program behind for the next.
try {
  let service;
  try {
    service = await startService({ busyTimeout: 0 });
  } catch (error) {
    console.error(`(the stand-in service is not running: ${error.message.split("\n")[0]})`);
  }

  const display = await startDisplay();
  console.log(`page: ${page.programBytes} bytes in ${page.files} files (entry page, its scripts and the chunks they import, style sheets)`);

  // Each subject's first launch of a fresh profile, then its launch again in that profile.
  const timings = { program: { fresh: [], warm: [], navigation: [] }, bare: { fresh: [], warm: [], navigation: [] } };
  let sameMarkup = true;
  for (let i = 0; i < runs; i++) {
    const markups = [];
    for (const [key, subject] of [["program", program], ["bare", bare]]) {
      const folders = makeUserFolders();  // outside each launch's clean-up, for the second launch
      const fresh = await timeLaunch(subject, display, folders);
      const warm = await timeLaunch(subject, display, folders);
      timings[key].fresh.push(fresh.launchToDrawn);
      timings[key].warm.push(warm.launchToDrawn);
      timings[key].navigation.push(fresh.launchToNavigation, warm.launchToNavigation);
      timings[key].afterNavigation = [...(timings[key].afterNavigation ?? []), fresh.launchToDrawn - fresh.launchToNavigation, warm.launchToDrawn - warm.launchToNavigation];
      markups.push(fresh.markup, warm.markup);
    }
    if (new Set(markups).size !== 1) sameMarkup = false;
  }

  const memories = { program: [], bare: [] };
  for (let i = 0; i < memoryRuns; i++) {
    for (const [key, subject] of [["program", program], ["bare", bare]]) {
      const mark = cleanupMark();
      const launched = await launchPlain(subject, display);
      memories[key].push(memory(processTree(launched.pid)));
      await stopAll(mark);
    }
  }

  // The idle span: each subject with its panel shown and hidden, side by side on displays of their own.
  let idle;
  if (idleMs > 0) {
    const mark = cleanupMark();
    const displays = [];
    for (let i = 0; i < 4; i++) displays.push(await startDisplay());
    const [programShown, programHidden, bareShown, bareHidden] = await Promise.all([
      idleOf(program, false, displays[0]), idleOf(program, true, displays[1]), idleOf(bare, false, displays[2]), idleOf(bare, true, displays[3]),
    ]);
    idle = { programShown, programHidden, bareShown, bareHidden };
    await stopAll(mark);
  }

  // ---- report ----

  const row = (label, a, b, unit, digits = 0) =>
    console.log(`${label.padEnd(58)} ${a.toFixed(digits).padStart(9)} ${b.toFixed(digits).padStart(9)} ${unit.padEnd(3)} ${(a / b).toFixed(2).padStart(6)}`);
  console.log(`\n${"".padEnd(58)} ${"program".padStart(9)} ${"bare".padStart(9)}     ${"ratio".padStart(6)}`);
  const fresh = [median(timings.program.fresh), median(timings.bare.fresh)];
  const warm = [median(timings.program.warm), median(timings.bare.warm)];
  if (runs > 0) {
    row(`launch to drawn panel, fresh profile (median of ${runs})`, fresh[0], fresh[1], "ms");
    row(`launch to drawn panel, same profile again (median of ${runs})`, warm[0], warm[1], "ms");
    row("  of which: launch to the page's navigation start (all)", median(timings.program.navigation), median(timings.bare.navigation), "ms");
    row("  and: navigation start to the drawn panel (all)", median(timings.program.afterNavigation), median(timings.bare.afterNavigation), "ms");
  }
  const rss = [median(memories.program.map((m) => m.rss)) / 1024, median(memories.bare.map((m) => m.rss)) / 1024];
  const pss = [median(memories.program.map((m) => m.pss)) / 1024, median(memories.bare.map((m) => m.pss)) / 1024];
  if (memoryRuns > 0) {
    row(`RSS, all processes, both windows (median of ${memoryRuns})`, rss[0], rss[1], "MB", 1);
    row(`PSS, all processes, both windows (median of ${memoryRuns})`, pss[0], pss[1], "MB", 1);
  }
  if (runs > 0) console.log(`\nlaunch to drawn panel, each launch (ms): program fresh ${timings.program.fresh.map((t) => t.toFixed(0)).join(" ")}, again ${timings.program.warm.map((t) => t.toFixed(0)).join(" ")}; bare fresh ${timings.bare.fresh.map((t) => t.toFixed(0)).join(" ")}, again ${timings.bare.warm.map((t) => t.toFixed(0)).join(" ")}`);
  console.log(`both subjects drew the same panel markup: ${sameMarkup ? "yes" : "NO"}`);
  for (const [name, list] of [["program", memories.program], ["bare", memories.bare]]) {
    const last = list[list.length - 1];
    if (!last) continue;
    console.log(`${name} processes (last run, MB rss/pss): ${last.byProcess.map((p) => `${p.name} ${(p.rss / 1024).toFixed(1)}/${(p.pss / 1024).toFixed(1)}`).join(", ")}`);
  }
  if (!service) console.log("(measured without the stand-in service)");
  const launchRow = (key, [measured, floor], action) =>
    reportRow({
      key, value: measured, unit: "ms", measured: `${measured.toFixed(0)} ms`, floorValue: floor,
      floor: `bare view, bridge stubbed in the page: ${floor.toFixed(0)} ms`, ratio: measured / floor,
      goal: "≤ 1.1×", within: measured / floor <= 1.1 && sameMarkup, action,
    });
  if (runs > 0) {
    launchRow("launch-fresh", fresh, "start the program on a fresh profile: launch to the drawn panel");
    launchRow("launch-warm", warm, "start it again on the same profile: launch to the drawn panel");
  }
  if (memoryRuns > 0) {
    const ratio = Math.max(rss[0] / rss[1], pss[0] / pss[1]);
    reportRow({
      key: "two-windows", value: pss[0], unit: "MB PSS",
      measured: `${rss[0].toFixed(0)} / ${pss[0].toFixed(0)} MB RSS / PSS`, floorValue: pss[1],
      floor: `two related bare views: ${rss[1].toFixed(0)} / ${pss[1].toFixed(0)} MB`, ratio,
      goal: "≤ 1.3× (RSS and PSS)", within: ratio <= 1.3,
    });
  }
  if (idle) {
    const seconds = idleMs / 1000;
    console.log(`\nCPU time over ${seconds} idle seconds (ms, all processes): program shown ${idle.programShown.ms.toFixed(1)}, hidden ${idle.programHidden.ms.toFixed(1)}; bare shown ${idle.bareShown.ms.toFixed(1)}, hidden ${idle.bareHidden.ms.toFixed(1)}`);
    for (const [name, spent] of Object.entries(idle))
      console.log(`  ${name} by process (ms): ${Object.entries(spent.byProcess).filter(([, ms]) => ms >= 0.5).map(([p, ms]) => `${p} ${ms.toFixed(0)}`).join(", ")}; web process mappings: ${spent.mappings.join(", ")}
      by thread: ${Object.entries(spent.byThread).filter(([, ms]) => ms >= 0.5).sort((a, b) => b[1] - a[1]).map(([t, ms]) => `${t} ${ms.toFixed(1)}`).join(", ")}`);
    for (const [name, spent] of Object.entries(idle))
      if (spent.trace) console.log(`\n  ${name}, threads that ran (ms per 250 ms):\n${spent.trace.map((line) => `    ${line}`).join("\n")}`);
    for (const [key, measured, floor, state] of [
      ["idle-shown", idle.programShown.ms, idle.bareShown.ms, "shown"],
      ["idle-hidden", idle.programHidden.ms, idle.bareHidden.ms, "hidden"],
    ])
      reportRow({
        key, value: measured, unit: `ms CPU / ${seconds} s`, measured: `${measured.toFixed(0)} ms CPU over ${seconds} s`, floorValue: floor,
        floor: `bare view, panel ${state}: ${floor.toFixed(0)} ms`, ratio: measured / floor, goal: "≤ 1.1×", within: measured / floor <= 1.1,
        action: `leave the program alone, panel ${state}`,
      });
  }
} finally {
  await stopAll();
}
