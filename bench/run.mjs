#!/usr/bin/env node
// `make bench`: runs every benchmark three times (their own output is shown as it comes, with the
// load average before each run), then prints one table: for every row the user's action it
// stands for, its figure and its floor as min / median / max over the runs, the ratio, the goal
// and the verdict. Benchmarks report rows as "ROW {json}" lines (bench/rows.mjs). Besides the
// benchmarks below, every bench/rows-*.mjs and bench/preview-rows.mjs is run the same way, so a
// benchmark added there needs no change here. See bench/README.md.
//
//   node bench/run.mjs [--runs 3] [NAME …]   (names: launch save clipboard binary, preview, or a
//                                              rows module's name without its .mjs)
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { repoRoot } from "../tests/e2e/lib/harness.mjs";
import { median } from "./rows.mjs";

const { values: options, positionals: only } = parseArgs({ options: { runs: { type: "string", default: "3" } }, allowPositionals: true });
const runs = Number(options.runs);
const build = process.env.BUILD ?? "build";
const rows = new Map(); // key → [row of each run]
const loads = [];

const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

function run(name, round, command, args) {
  const before = load();
  console.log(`\n=== ${name}, run ${round + 1} of ${runs} (load average ${before}): ${command} ${args.join(" ")}`);
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd: repoRoot, stdio: ["ignore", "pipe", "inherit"] });
    let text = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      text += chunk;
      process.stdout.write(chunk);
    });
    child.on("exit", (code) => {
      const after = load();
      loads.push({ name, round, before, after });
      for (const line of text.split("\n"))
        if (line.startsWith("ROW ")) {
          const row = { ...JSON.parse(line.slice(4)), load: before };
          if (!rows.has(row.key)) rows.set(row.key, []);
          rows.get(row.key).push(row);
        }
      if (code !== 0) console.log(`(${name} ended with status ${code})`);
      console.log(`(load average after: ${after})`);
      resolve(text);
    });
  });
}

function binaryRow() {
  const prefix = mkdtempSync(join(tmpdir(), "velmo-install-"));
  try {
    spawnSync("cmake", ["--install", build, "--prefix", prefix], { cwd: repoRoot, stdio: "ignore" });
    const installed = statSync(join(prefix, "bin", "velmo-desktop")).size / 1e6;
    const built = statSync(join(repoRoot, build, "velmo-desktop")).size / 1e6;
    const debug = statSync(join(repoRoot, build, "velmo-desktop.debug")).size / 1e6;
    rows.set("binary", [{
      key: "binary", value: installed, unit: "MB", measured: `${installed.toFixed(1)} MB installed (${built.toFixed(1)} MB built; debug info apart, ${debug.toFixed(1)} MB)`,
      floor: "—", ratio: null, goal: "≤ 15 MB", within: installed <= 15 && built <= 15, action: "install the program",
    }]);
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
}

// The rows in the table's order: key, what the user does, and why a ratio under 1 is no gain.
const table = [
  ["launch-fresh", "start the program, fresh profile: to the drawn panel"],
  ["launch-warm", "start it again, same profile: to the drawn panel"],
  ["idle-shown", "leave it alone, panel shown: CPU, all processes"],
  ["idle-hidden", "leave it alone, panel hidden: CPU, all processes"],
  ["two-windows", "a link copied: panel + float-notify open, memory"],
  ["save", "save a converted 20 MiB document: bytes to saved file"],
  ["save-json-array", "  the same sent as the JSON array of numbers"],
  ["watcher-idle", "copy nothing: the clipboard watcher's own CPU"],
  ["classify", "copy 10 MiB of text: classify it (worst input)"],
  ["binary", "install the program: binary with the front end"],
];
// A row whose ratio is under 1 while the floor is the cheapest known way says why.
const underOne = {
  "launch-fresh": "both start the same page and the floor answers the bridge at once; single launches spread over seconds at this load",
  "launch-warm": "both start the same page and the floor answers the bridge at once; single launches spread over seconds at this load",
  "two-windows": "the program's two views share one web process as the floor's related views do; the rest is the spread of the runs",
  "idle-shown": "both draw the same page and the program's watcher waits for a new owner without reading; a ratio under 1 is the spread of the runs",
  "idle-hidden": "both pages stop drawing once hidden; a ratio under 1 is the spread of the runs",
  "classify": "the pass over the AI answer stops at every line end; the classifier looks at whole blocks of bytes",
  save: "the floor does the same hand-over and write; under 1 is the spread of the runs",
};

const rowModules = readdirSync(join(repoRoot, "bench"))
  .filter((f) => /^rows-.*\.mjs$/.test(f) || f === "preview-rows.mjs")
  .map((f) => f.replace(/\.mjs$/, ""));
const want = (name) => only.length === 0 || only.includes(name);

for (let round = 0; round < runs; round++) {
  if (want("launch")) await run("launch", round, "node", ["bench/launch.mjs"]);
  if (want("save")) await run("save", round, "node", ["bench/save-path.mjs", "--runs", "3"]);
  if (want("clipboard")) await run("clipboard", round, "bench/clipboard_bench.sh", [build, "60"]);
  for (const module of rowModules) if (want(module) || (module === "preview-rows" && want("preview")))
    await run(module, round, "node", [`bench/${module}.mjs`]);
}
if (!rowModules.includes("preview-rows")) console.log("\n(no bench/preview-rows.mjs: the preview rows are not measured)");
if (want("binary")) binaryRow();

// ---- the table ----

const spread = (values, digits) => {
  const present = values.filter((v) => typeof v === "number" && !Number.isNaN(v));
  if (!present.length) return "—";
  const [min, mid, max] = [Math.min(...present), median(present), Math.max(...present)];
  return present.length === 1 ? mid.toFixed(digits) : `${mid.toFixed(digits)} (${min.toFixed(digits)}–${max.toFixed(digits)})`;
};
const digitsOf = (values) => (Math.max(...values.filter((v) => typeof v === "number").map(Math.abs), 0) >= 100 ? 0 : 2);

const keys = [...table.map(([key]) => key), ...[...rows.keys()].filter((k) => !table.some(([key]) => key === k))];
const cells = [];
for (const key of keys) {
  const label = table.find(([k]) => k === key)?.[1] ?? rows.get(key)?.[0]?.action ?? key;
  const list = (rows.get(key) ?? []).filter(Boolean);
  if (!list.length) {
    cells.push([label, "not measured", "", "", "", "", ""]);
    continue;
  }
  const values = list.map((r) => r.value), floors = list.map((r) => r.floorValue), ratios = list.map((r) => r.ratio);
  // The verdict: the run with the median ratio (or figure); rows marked `every` need every run.
  const order = [...list].sort((a, b) => (a.ratio ?? a.value) - (b.ratio ?? b.value));
  const middle = order[(order.length - 1) >> 1];
  const within = list[0].every ? list.every((r) => r.within) : middle.within;
  const unit = list[0].unit ? ` ${list[0].unit}` : "";
  const ratioText = ratios.every((r) => r == null) ? "—" : `${spread(ratios, 2)}×`;
  const why = ratios.some((r) => r != null && r < 1) ? (list[0].why ?? underOne[key] ?? "") : "";
  cells.push([
    label,
    `${spread(values, digitsOf(values))}${unit}`,
    floors.every((f) => f == null) ? middle.floor ?? "—" : `${spread(floors, digitsOf(floors))}${unit}`,
    ratioText,
    middle.goal,
    within == null ? "" : within ? "yes" : "NO",
    `${middle.measured}; floor: ${middle.floor}${why ? ` — under 1: ${why}` : ""}`,
  ]);
}
const header = ["row (the user's action)", "measured: median (min–max)", "floor", "ratio", "goal", "within", "median run"];
const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => c[i].length)));
const line = (c) => c.map((v, i) => (i === c.length - 1 ? v : v.padEnd(widths[i]))).join(" | ");
console.log(`\n${runs} runs of each benchmark; load average (1, 5, 15 min) before and after each run:`);
for (const l of loads) console.log(`  ${l.name} run ${l.round + 1}: ${l.before} → ${l.after}`);
console.log(`now: ${load()} on ${(await import("node:os")).cpus().length} cores\n`);
console.log(`${line(header)}\n${widths.map((w, i) => "-".repeat(i === widths.length - 1 ? 10 : w)).join("-|-")}`);
for (const c of cells) console.log(line(c));
