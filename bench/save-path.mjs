#!/usr/bin/env node
// Saving a downloaded document, as the user's "save" does: in the panel page, from the bytes in
// hand to the reply naming the saved file, through the page's own module
// (web/platform/saveDownloadedFile.ts, bundled as it is: the bytes go beside the call as request
// bodies, two on their way at once), and the UI process's peak resident set. In a second save of
// each run the GTK main loop is pinged through the display server, to see how long it is held at a
// stretch (not timed: the pings keep the main thread busy). The floor: the same bytes handed over
// in the same bodies and written by a tight program (bench/tight_save.c, a bare web view on the
// same display); the second line: a plain write of the file (write, fsync) from this process. Also
// the Parts' JSON-array form, which callers that send it still get. See bench/README.md.
//
//   node bench/save-path.mjs [--mib 20] [--runs 3]
import { execFileSync, spawnSync } from "node:child_process";
import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { build } from "vite";
import { listWindows, repoRoot, startProcess, stopAll, waitFor } from "../tests/e2e/lib/harness.mjs";
import { startApp } from "../tests/e2e/lib/app.mjs";
import { median, reportRow } from "./rows.mjs";

const { values: options } = parseArgs({ options: { mib: { type: "string", default: "20" }, runs: { type: "string", default: "3" } } });
const mib = Number(options.mib);
const runs = Number(options.runs);
const out = join(repoRoot, "build", "bench");
mkdirSync(out, { recursive: true });
const MiB = 1024 * 1024;

// The page's own module, bundled for injection into the panel page.
async function bundledSaveModule() {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: true,
      lib: { entry: join(repoRoot, "web/platform/saveDownloadedFile.ts"), formats: ["iife"], name: "VelmoSaveBench", fileName: "save" },
    },
  });
  return (Array.isArray(result) ? result[0] : result).output[0].code;
}

// The same pseudo-random bytes in node, in the page and in the tight program's page.
const fillSource = `(n, seed) => { const b = new Uint8Array(n); let x = seed >>> 0;
  for (let i = 0; i < n; i++) { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; b[i] = x & 255; } return b; }`;
const fill = eval(fillSource);

// The JSON-array form's text, written straight from the bytes in chunks (as the page wrote it
// before bytes went beside the call): "[", the numbers in pieces of about 0.9 Mi characters, "]".
const jsonArrayPartsSource = `(bytes) => {
  const parts = ["["], chunk = 1 << 18, latin1 = new TextDecoder("latin1");
  const buffer = new Uint8Array(Math.min(bytes.length, chunk) * 4 + 4);
  for (let start = 0; start < bytes.length; start += chunk) {
    const end = Math.min(start + chunk, bytes.length);
    let at = 0;
    for (let i = start; i < end; i++) {
      const digits = String(bytes[i]);
      for (let d = 0; d < digits.length; d++) buffer[at++] = digits.charCodeAt(d);
      buffer[at++] = 44;
    }
    if (end === bytes.length) at--;
    parts.push(latin1.decode(buffer.subarray(0, at)));
  }
  parts.push("]");
  return parts;
}`;

function kib(pid, field) {
  return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}
// Resets the peak resident set (VmHWM) to the current one.
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, "5");

const app = await startApp();
const ui = await app.pid();
const saveDir = join(app.folders.root, "saved");

await app.session.execute(`window.VelmoSaveBench = (() => { ${await bundledSaveModule()}; return VelmoSaveBench; })();
  window.__fill = ${fillSource}; window.__jsonArrayParts = ${jsonArrayPartsSource};`);

// Fills the bytes in the page, then, once this script has returned (so the driver's answer is not
// held up), saves them and records the time from the bytes in hand to the reply.
const startSave = (size, seed, name, form) =>
  app.session.execute(
    `const [size, seed, name, dir, form] = arguments;
     const bytes = window.__fill(size, seed);
     window.__save = { form };
     setTimeout(async () => {
       const start = performance.now();
       try {
         if (form === "bytes") {
           window.__save.value = await VelmoSaveBench.saveDownloadedFile({ fileName: name, bytes, downloadDir: dir });
         } else {
           // The JSON-array form: the call's text in pieces, as a caller that sends it does.
           const id = 1e9 + seed;
           const reply = new Promise((resolve) => {
             const onReply = (event) => {
               const r = JSON.parse(event.detail);
               if (r.id !== id) return;
               document.removeEventListener("velmo:reply", onReply);
               resolve(r);
             };
             document.addEventListener("velmo:reply", onReply);
           });
           const pieces = ['{"id":' + id + ',"cmd":"save_downloaded_file","args":{"fileName":' + JSON.stringify(name) + ',"bytes":',
                           ...window.__jsonArrayParts(bytes), ',"downloadDir":' + JSON.stringify(dir) + '}}'];
           const last = pieces.pop();
           for (const piece of pieces) document.dispatchEvent(new CustomEvent("velmo:call-piece", { detail: piece }));
           document.dispatchEvent(new CustomEvent("velmo:call", { detail: last }));
           const r = await reply;
           if (!r.ok) throw r.error;
           window.__save.value = r.value;
         }
       } catch (error) {
         window.__save.error = String(error);
       }
       window.__save.ms = performance.now() - start;
     }, 0);`,
    size, seed, name, saveDir, form,
  );
const savedReply = () =>
  waitFor("the save's reply", () => app.session.execute("return window.__save && window.__save.ms !== undefined && window.__save"), {
    timeout: 120000,
    interval: 20,
  });

// Pings the GTK main loop through the display server (_NET_WM_PING to the panel's window, which
// GTK answers on the main thread) for `seconds`: the longest wait for an answer.
const pinger = join(out, "main_loop_ping");
execFileSync("gcc", ["-O2", join(repoRoot, "bench/main_loop_ping.c"), "-lX11", "-o", pinger]);
const panelWindow = listWindows(app.display).find((w) => w.title === "Velmo").id;
function pingMainLoop(seconds) {
  const ping = startProcess(pinger, [panelWindow, String(seconds)], { env: { DISPLAY: app.display } });
  return ping.exited.then(() => {
    const line = ping.stdoutLines.find((l) => l.startsWith("longest"));
    if (!line) throw new Error(`main_loop_ping: ${ping.stderrLines.join(" ")}`);
    return Number(/longest ([\d.]+)/.exec(line)[1]);
  });
}

// A timed save, or (`pinged`) one during which the main loop is pinged without pause: the pings
// keep the main thread answering the display server, which would slow the save it times, so
// the time and the longest hold come from saves of their own.
async function measureSave(form, run, pinged = false) {
  const seed = (form === "bytes" ? 1234 : 99) + run + (pinged ? 50 : 0);
  resetPeak(ui);
  const before = kib(ui, "VmRSS");
  await startSave(mib * MiB, seed, `bench-${form}-${run}${pinged ? "-pinged" : ""}.bin`, form);
  const longest = pinged ? pingMainLoop(form === "bytes" ? 6 : 12) : undefined;
  const save = await savedReply();
  if (save.error) throw new Error(`save failed: ${save.error}`);
  if (!readFileSync(save.value.path).equals(Buffer.from(fill(mib * MiB, seed).buffer))) throw new Error("saved bytes differ");
  rmSync(save.value.path);
  return { ms: save.ms, peak: (kib(ui, "VmHWM") - before) / 1024, longest: await longest };
}

// The floor: the same bytes handed over by a bare web view's page and written by its handler.
const tight = join(out, "tight_save");
const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], { encoding: "utf8" }).trim().split(/\s+/);
execFileSync("gcc", ["-O2", "-o", tight, join(repoRoot, "bench/tight_save.c"), ...flags]);
const tightDir = join(app.folders.root, "tight");
mkdirSync(tightDir, { recursive: true });
// One save of the tight program, taken between the program's saves so that both meet the same
// load: its first save warms its fresh web process (the program's page has served calls before),
// the second is timed. Its page keeps as many bodies on their way as the program's does (two);
// with `atOnce` 1, one after the other (printed beside).
function tightSave(atOnce = 2) {
  const run = spawnSync(tight, [tightDir, String(mib), "2", String(atOnce)], { env: { ...app.env }, encoding: "utf8", timeout: 300000 });
  const timed = /run 1: ([\d.]+) ms/.exec(run.stdout);
  if (!timed) throw new Error(`tight_save: ${run.stdout}${run.stderr}`);
  if (!readFileSync(join(tightDir, "tight-1.bin")).equals(Buffer.from(fill(mib * MiB, 1235).buffer))) throw new Error("tight_save wrote other bytes");
  return Number(timed[1]);
}

// One save of each form first, unmeasured, as the tight program's first save is: the first large
// hand-over of a web process costs more than the rest.
await measureSave("bytes", -1);
await measureSave("json", -1);
const results = { bytes: [], json: [] };
const tightMs = [], tightOneMs = [];
for (let run = 0; run < runs; run++) {
  // The timed save follows an untimed one at once, as the tight program's timed save follows its first.
  await measureSave("bytes", run + 100);
  results.bytes.push({ ...(await measureSave("bytes", run)), longest: (await measureSave("bytes", run, true)).longest });
  tightMs.push(tightSave());
  tightOneMs.push(tightSave(1));
  results.json.push({ ...(await measureSave("json", run)), longest: (await measureSave("json", run, true)).longest });
}

// The second line: a plain write of the file, with fsync, from here.
const plainMs = [];
for (let run = 0; run < runs; run++) {
  const bytes = fill(mib * MiB, 7 + run);
  const path = join(tightDir, `plain-${run}.bin`);
  const start = performance.now();
  const fd = openSync(path, "w");
  writeSync(fd, bytes);
  fsyncSync(fd);
  closeSync(fd);
  plainMs.push(performance.now() - start);
  rmSync(path);
}
rmSync(tightDir, { recursive: true, force: true });
await stopAll();

const pick = (list, key) => median(list.map((r) => r[key]));
const bytes = { ms: pick(results.bytes, "ms"), peak: pick(results.bytes, "peak"), longest: pick(results.bytes, "longest") };
const json = { ms: pick(results.json, "ms"), peak: pick(results.json, "peak"), longest: pick(results.json, "longest") };
const floor = median(tightMs), plain = median(plainMs);
const each = (list, key) => list.map((r) => r[key].toFixed(0)).join(", ");
console.log(`${mib} MiB document; medians of ${runs} saves each`);
console.log(`bytes beside the call: ${bytes.ms.toFixed(0)} ms (each: ${each(results.bytes, "ms")}); UI process peak +${bytes.peak.toFixed(0)} MiB; main thread held at most ${bytes.longest.toFixed(0)} ms`);
console.log(`JSON-array form: ${json.ms.toFixed(0)} ms (each: ${each(results.json, "ms")}); UI process peak +${json.peak.toFixed(0)} MiB; main thread held at most ${json.longest.toFixed(0)} ms`);
console.log(`tight program: ${floor.toFixed(0)} ms (each: ${tightMs.map((v) => v.toFixed(0)).join(", ")}); one body at a time: ${median(tightOneMs).toFixed(0)} ms (each: ${tightOneMs.map((v) => v.toFixed(0)).join(", ")}); plain write: ${plain.toFixed(0)} ms`);
reportRow({
  key: "save",
  value: bytes.ms,
  unit: "ms",
  measured: `${bytes.ms.toFixed(0)} ms, UI peak +${bytes.peak.toFixed(0)} MiB, main thread held ≤ ${bytes.longest.toFixed(0)} ms`,
  floorValue: floor,
  floor: `tight program ${floor.toFixed(0)} ms (one body at a time ${median(tightOneMs).toFixed(0)} ms); plain write ${plain.toFixed(0)} ms`,
  ratio: bytes.ms / floor,
  goal: `≤ 1.3× the tight program; UI peak ≤ 2× the file (${2 * mib} MiB); main thread ≤ 100 ms`,
  within: bytes.ms / floor <= 1.3 && bytes.peak <= 2 * mib && bytes.longest <= 100,
});
reportRow({
  key: "save-json-array",
  value: json.ms,
  unit: "ms",
  measured: `${json.ms.toFixed(0)} ms, UI peak +${json.peak.toFixed(0)} MiB, main thread held ≤ ${json.longest.toFixed(0)} ms`,
  floorValue: floor,
  floor: `tight program ${floor.toFixed(0)} ms`,
  ratio: json.ms / floor,
  goal: "kept working for callers that send it; main thread ≤ 100 ms",
  within: json.longest <= 100,
});
