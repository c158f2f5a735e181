#!/usr/bin/env node
// Launch benchmark: launch-to-first-render time and memory once the panel has rendered, for the
// program and for a bare WebKitGTK window loading the same page from a file (the floor), as
// ratios; and the program's CPU time over an idle minute. See bench/README.md.
//
//   node bench/launch.mjs [--runs N] [--memory-runs N] [--settle S] [--idle S]
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import {
  binary, cleanupMark, descendants, listWindows, makeUserFolders, programEnv, repoRoot, sleep, startDisplay,
  startProcess, stopAll, waitFor, windowInfo,
} from "../tests/e2e/lib/harness.mjs";
import { setClipboard, startKeyring, startSessionBus } from "../tests/e2e/lib/desktop.mjs";
import { reportRow } from "./rows.mjs";
import { startService } from "../tests/e2e/lib/service.mjs";
import { startSession } from "../tests/e2e/lib/webdriver.mjs";

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "5" },
    "memory-runs": { type: "string", default: "3" },
    settle: { type: "string", default: "3" },
    idle: { type: "string", default: "60" },
  },
});
const runs = Number(options.runs);
const memoryRuns = Number(options["memory-runs"]);
const settleMs = Number(options.settle) * 1000;
const idleMs = Number(options.idle) * 1000;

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

/** utime + stime in seconds, by pid. */
function cpuTimes(pids) {
  const times = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      times.set(pid, (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
    } catch {}
  }
  return times;
}

/** Milliseconds since the epoch at which the process started (10 ms resolution). */
function startedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - uptime * 1000 + (startTicks / ticksPerSecond) * 1000;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Everything one launch of a subject needs: private folders, a session bus (and a keyring for
// the program, as on a desktop), the environment.
async function desktopFor(subject, display) {
  const folders = makeUserFolders();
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
 * One launch through WebDriver. First render: the page's first contentful paint (Paint Timing),
 * read back once the session stands. The entry page's only content is what React puts into
 * #root, so that paint is the first frame with the rendered panel in it.
 */
async function timeLaunch(subject, display) {
  const mark = cleanupMark();
  try {
    const { folders, env } = await desktopFor(subject, display);
    const session = await startSession(env, { program: subject.exe, args: subject.args });
    await waitFor(`the page's root to have children (${subject.name})`, () =>
      session.execute("return document.getElementById('root')?.childElementCount > 0"), { timeout: 20000, interval: 20 });
    const page = await waitFor("the first contentful paint", () =>
      session.execute(`const paint = performance.getEntriesByName("first-contentful-paint")[0];
        return paint && { origin: performance.timeOrigin, paint: paint.startTime };`), { timeout: 10000, interval: 20 });
    const pid = uiPid(folders, subject.exe);
    const started = startedAt(pid);
    return {
      launchToRender: page.origin + page.paint - started,
      launchToNavigation: page.origin - started,
      driverDelay: started - session.requestedAt,
    };
  } finally {
    await stopAll(mark);
  }
}

/** A launch without automation; memory once the window is mapped and `settleMs` has passed. */
async function launchPlain(subject, display) {
  const { folders, env } = await desktopFor(subject, display);
  const ui = startProcess(subject.exe, subject.plainArgs, { env });
  await waitFor(`the ${subject.name} window`, () =>
    listWindows(display).some((w) => w.title === subject.title && windowInfo(display, w.id).mapState === "IsViewable"),
    { timeout: 20000, interval: 10 }).catch((error) => {
    const windows = listWindows(display).map((w) => `${w.title}: ${windowInfo(display, w.id).mapState}`);
    throw new Error(`${error.message}\nwindows: ${windows.join(", ")}\nexit: ${JSON.stringify(ui.ended)}\n${ui.stderrLines.join("\n")}`);
  });
  const mapped = Date.now() - startedAt(ui.pid);
  if (subject.bothWindows) {
    // A share link on the pasteboard brings up the float-notify window beside the panel.
    await setClipboard(display, "https://chat.deepseek.com/a/chat/s/launch-bench");
    // It has no title, so it is found by its size.
    await waitFor("the float-notify window", () =>
      execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" }).includes(" 360x76+"),
      { timeout: 20000, interval: 50 });
  }
  await sleep(settleMs);
  return { pid: ui.pid, process: ui, mapped };
}

// ---- the run ----

const program = { name: "program", exe: binary, args: [], plainArgs: [], title: "Velmo", keyring: true, bothWindows: true };
const page = buildPage();
const bare = { name: "bare web view", exe: buildBare(), args: [page.uri], plainArgs: [page.uri], title: "bare webview", keyring: false };
if (!existsSync(binary)) throw new Error(`${binary} is missing: run \`make native\` first`);

let service;
try {
  service = await startService({ busyTimeout: 0 });
} catch (error) {
  console.error(`(the stand-in service is not running: ${error.message.split("\n")[0]})`);
}

const display = await startDisplay();
console.log(`page: ${page.programBytes} bytes in ${page.files} files (entry page, its scripts and the chunks they import, style sheets)`);

const timings = { program: [], bare: [] };
for (let i = 0; i < runs; i++) {
  for (const [key, subject] of [["program", program], ["bare", bare]]) timings[key].push(await timeLaunch(subject, display));
}

const memories = { program: [], bare: [] };
for (let i = 0; i < memoryRuns; i++) {
  for (const [key, subject] of [["program", program], ["bare", bare]]) {
    const mark = cleanupMark();
    const launched = await launchPlain(subject, display);
    memories[key].push({ ...memory(processTree(launched.pid)), mapped: launched.mapped });
    await stopAll(mark);
  }
}

// The idle minute: the program alone, started as a user starts it, its panel open.
let idle;
if (idleMs > 0) {
  const mark = cleanupMark();
  const launched = await launchPlain(program, display);
  const before = cpuTimes(processTree(launched.pid));
  await sleep(idleMs);
  const pids = processTree(launched.pid);
  const after = cpuTimes(pids);
  const byProcess = pids.map((pid) => ({ pid, name: commandName(pid), seconds: (after.get(pid) ?? 0) - (before.get(pid) ?? 0) }));
  idle = { seconds: byProcess.reduce((sum, p) => sum + p.seconds, 0), byProcess };
  await stopAll(mark);
}

// ---- report ----

const row = (label, a, b, unit, digits = 0) =>
  console.log(`${label.padEnd(50)} ${a.toFixed(digits).padStart(9)} ${b.toFixed(digits).padStart(9)} ${unit.padEnd(3)} ${(a / b).toFixed(2).padStart(6)}`);
console.log(`\n${"".padEnd(50)} ${"program".padStart(9)} ${"bare".padStart(9)}     ${"ratio".padStart(6)}`);
const pick = (list, key) => median(list.map((t) => t[key]));
row(`launch to first render (median of ${runs})`, pick(timings.program, "launchToRender"), pick(timings.bare, "launchToRender"), "ms");
row("  of which: launch to page navigation", pick(timings.program, "launchToNavigation"), pick(timings.bare, "launchToNavigation"), "ms");
row(`launch to window mapped, no driver (median of ${memoryRuns})`, pick(memories.program, "mapped"), pick(memories.bare, "mapped"), "ms");
row(`RSS, all processes, program with both windows (median of ${memoryRuns})`, median(memories.program.map((m) => m.rss)) / 1024, median(memories.bare.map((m) => m.rss)) / 1024, "MB", 1);
row(`PSS, all processes, program with both windows (median of ${memoryRuns})`, median(memories.program.map((m) => m.pss)) / 1024, median(memories.bare.map((m) => m.pss)) / 1024, "MB", 1);
console.log(`\nlaunch to first render, each run (ms): program ${timings.program.map((t) => t.launchToRender.toFixed(0)).join(" ")}; bare ${timings.bare.map((t) => t.launchToRender.toFixed(0)).join(" ")}`);
console.log(`driver's delay before the launch (ms, not counted): median ${pick([...timings.program, ...timings.bare], "driverDelay").toFixed(0)}`);
for (const [name, list] of [["program", memories.program], ["bare", memories.bare]]) {
  const last = list[list.length - 1];
  console.log(`${name} processes (last run, MB rss/pss): ${last.byProcess.map((p) => `${p.name} ${(p.rss / 1024).toFixed(1)}/${(p.pss / 1024).toFixed(1)}`).join(", ")}`);
}
if (idle) {
  console.log(`\nprogram CPU time over ${idleMs / 1000} idle seconds: ${(idle.seconds * 1000).toFixed(0)} ms (${((idle.seconds / (idleMs / 1000)) * 100).toFixed(2)} % of one core)`);
  console.log(`  by process (ms): ${idle.byProcess.filter((p) => p.seconds > 0).map((p) => `${p.name} ${(p.seconds * 1000).toFixed(0)}`).join(", ")}`);
}
if (!service) console.log("(measured without the stand-in service)");
{
  const rss = [median(memories.program.map((m) => m.rss)) / 1024, median(memories.bare.map((m) => m.rss)) / 1024];
  const pss = [median(memories.program.map((m) => m.pss)) / 1024, median(memories.bare.map((m) => m.pss)) / 1024];
  const ratio = Math.max(rss[0] / rss[1], pss[0] / pss[1]);
  reportRow({
    key: "two-windows",
    measured: `${rss[0].toFixed(0)} / ${pss[0].toFixed(0)} MB RSS / PSS`,
    floor: `${rss[1].toFixed(0)} / ${pss[1].toFixed(0)} MB`,
    ratio,
    goal: "≤ 1.3× (RSS and PSS)",
    within: ratio <= 1.3,
  });
}
await stopAll();
