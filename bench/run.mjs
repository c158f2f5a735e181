#!/usr/bin/env node
// `make bench`: runs every benchmark, showing their own output, and prints the table of all rows
// side by side at the end — measured | floor | ratio | goal — in this one place. Benchmarks report
// rows as "ROW {json}" lines (bench/rows.mjs); the preview and classifier rows are read from their
// benchmarks' own output lines. See bench/README.md.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot } from "../tests/e2e/lib/harness.mjs";

const build = process.env.BUILD ?? "build";
const rows = new Map();
const outputs = new Map();

function run(name, command, args) {
  console.log(`\n=== ${name}: ${command} ${args.join(" ")}`);
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd: repoRoot, stdio: ["ignore", "pipe", "inherit"] });
    let text = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      text += chunk;
      process.stdout.write(chunk);
    });
    child.on("exit", (code) => {
      outputs.set(name, text);
      for (const line of text.split("\n"))
        if (line.startsWith("ROW ")) {
          const row = JSON.parse(line.slice(4));
          rows.set(row.key, row);
        }
      if (code !== 0) console.log(`(${name} ended with status ${code})`);
      resolve();
    });
  });
}

// Rows read from the output of benchmarks that print no ROW lines of their own.
function previewRows(text) {
  const median = (line) => Number(new RegExp(`${line}: median ([\\d.]+) ms`).exec(text)?.[1]);
  // The program starts the preview's workers as a link's parse (or manual editing) begins, so its
  // first render of a conversation finds them ready; a page that renders at once is shown beside.
  const first = median("first render once they are ready — first screenful to next frame");
  const whole = median("first render once they are ready — whole document drawn");
  const coldWhole = median("first render, fresh page — whole document drawn");
  const onePass = median("one-pass render of the same text, fresh page, for comparison");
  const edit = median("re-render after one-character edit — to next frame");
  if (!Number.isNaN(first) && !Number.isNaN(whole))
    rows.set("preview-first", {
      key: "preview-first",
      measured: `first screenful ${first.toFixed(0)} ms; whole ${whole.toFixed(0)} ms (rendering at once on a fresh page: whole ${coldWhole.toFixed(0)} ms)`,
      floor: Number.isNaN(onePass) ? "—" : `one-pass render ${onePass.toFixed(0)} ms`,
      ratio: Number.isNaN(onePass) ? null : whole / onePass,
      goal: "first screenful ≤ 300 ms; whole ≤ 1.5 s",
      within: first <= 300 && whole <= 1500,
    });
  if (!Number.isNaN(edit))
    rows.set("preview-edit", { key: "preview-edit", measured: `${edit.toFixed(1)} ms`, floor: "—", ratio: null, goal: "≤ 50 ms to the next frame", within: edit <= 50 });
}

// Every case's classify time over the one floor the benchmark prints: a memchr pass over the answer.
function classifierRows(text) {
  const floor = Number(/^floor: .* ([\d.]+) ms$/m.exec(text)?.[1]);
  const cases = [...text.matchAll(/^(\S+)\s+[\d.]+ MiB\s.*classify\s+([\d.]+) ms/gm)].map((m) => ({
    name: m[1], classify: Number(m[2]), ratio: Number(m[2]) / floor,
  }));
  if (!cases.length || Number.isNaN(floor)) return;
  const worst = cases.reduce((a, b) => (b.ratio > a.ratio ? b : a));
  const answer = cases.find((c) => c.name === "answer") ?? cases[0];
  rows.set("classify", {
    key: "classify", measured: `${answer.classify.toFixed(2)} ms; worst input (${worst.name}) ${worst.classify.toFixed(2)} ms`,
    floor: `one memchr pass over the answer, ${floor.toFixed(2)} ms`, ratio: worst.ratio, goal: "≤ 3× the pass, worst input too", within: worst.ratio <= 3,
  });
}

function binaryRow() {
  const prefix = mkdtempSync(join(tmpdir(), "velmo-install-"));
  try {
    spawnSync("cmake", ["--install", build, "--prefix", prefix], { cwd: repoRoot, stdio: "ignore" });
    const installed = statSync(join(prefix, "bin", "velmo-desktop")).size / 1e6;
    const built = statSync(join(repoRoot, build, "velmo-desktop")).size / 1e6;
    const debug = statSync(join(repoRoot, build, "velmo-desktop.debug")).size / 1e6;
    rows.set("binary", {
      key: "binary", measured: `${installed.toFixed(1)} MB installed (${built.toFixed(1)} MB built; debug info apart, ${debug.toFixed(1)} MB)`,
      floor: "—", ratio: null, goal: "≤ 15 MB", within: installed <= 15 && built <= 15,
    });
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
}

const table = [
  ["save-native", "save_downloaded_file, 20 MiB as a JSON array of numbers (decode + write)"],
  ["save", "  the same through the real program (page → bridge → save)"],
  ["page-build", "the page building that call (20 MiB)"],
  ["dispatch-reply", "8 MiB: from the page dispatching the call's text to the reply"],
  ["preview-first", "preview of a 202 KiB conversation, first render"],
  ["preview-edit", "preview re-render after one keystroke"],
  ["watcher-idle", "clipboard watcher idle"],
  ["classify", "classifying 10 MiB"],
  ["two-windows", "both windows open (panel + float-notify)"],
  ["binary", "installed binary with the front end"],
];

const only = process.argv.slice(2);
const want = (name) => only.length === 0 || only.includes(name);
if (want("launch")) await run("launch", "node", ["bench/launch.mjs", "--idle", "0"]);
if (want("save")) await run("save", "bench/save_downloaded_file.sh", [`${build}/bench/bench_save_downloaded_file`, "20", "5"]);
if (want("save-path")) await run("save-path", "node", ["bench/save-path.mjs"]);
if (want("clipboard")) {
  await run("clipboard", "bench/clipboard_bench.sh", [build, "60"]);
  classifierRows(outputs.get("clipboard"));
}
if (want("preview")) {
  await run("preview", "node", ["bench/preview-render.mjs"]);
  previewRows(outputs.get("preview"));
}
if (want("binary")) binaryRow();

// Rows a benchmark reports beyond the table's own, each under the label it gives.
for (const [key, row] of rows) if (!table.some(([k]) => k === key)) table.push([key, row.label ?? key]);
const cells = table.map(([key, label]) => {
  const row = rows.get(key);
  if (!row) return [label, "not measured", "", "", "", ""];
  const ratio = row.ratio == null ? "—" : `${row.ratio.toFixed(2)}×`;
  return [label, row.measured, row.floor, ratio, row.goal, row.within == null ? "" : row.within ? "yes" : "NO"];
});
const header = ["path", "measured", "floor", "ratio", "goal", "within"];
const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => c[i].length)));
const line = (c) => c.map((v, i) => v.padEnd(widths[i])).join(" | ");
console.log(`\n${line(header)}\n${widths.map((w) => "-".repeat(w)).join("-|-")}`);
for (const c of cells) console.log(line(c));
