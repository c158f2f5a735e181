#!/usr/bin/env node
// The whole save path through the real program: the panel page builds the save_downloaded_file
// call from the bytes (web/platform/saveDownloadedFile.ts, bundled as it is), dispatches it over
// the bridge, the program decodes and writes it, the reply comes back; meanwhile the GTK main loop
// is pinged through the display server to see how long it is held at a stretch. See bench/README.md.
//
//   node bench/save-path.mjs [--mib 20] [--small-mib 8] [--runs 3]
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { build } from "vite";
import { descendants, listWindows, repoRoot, startProcess, stopAll, waitFor } from "../tests/e2e/lib/harness.mjs";
import { startApp } from "../tests/e2e/lib/app.mjs";
import { reportRow } from "./rows.mjs";

const { values: options } = parseArgs({
  options: { mib: { type: "string", default: "20" }, "small-mib": { type: "string", default: "8" }, runs: { type: "string", default: "3" } },
});
const mib = Number(options.mib);
const smallMib = Number(options["small-mib"]);
const runs = Number(options.runs);
const out = join(repoRoot, "build", "bench");
mkdirSync(out, { recursive: true });
const nativeBench = join(out, "bench_save_downloaded_file");

const median = (values) => [...values].sort((a, b) => a - b)[(values.length - 1) >> 1];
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

// The same pseudo-random bytes in node and in the page.
const fillSource = `(n, seed) => { const b = new Uint8Array(n); let x = seed >>> 0;
  for (let i = 0; i < n; i++) { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; b[i] = x & 255; } return b; }`;
const fill = eval(fillSource);

function kib(pid, field) {
  return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}
// Resets the peak resident set (VmHWM) to the current one.
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, "5");

const app = await startApp();
const ui = await app.pid();
const webProcess = () => descendants(ui).find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
const saveDir = join(app.folders.root, "saved");

await app.session.execute(`window.VelmoSaveBench = (() => { ${await bundledSaveModule()}; return VelmoSaveBench; })();
  window.__fill = ${fillSource};`);

// Builds the message's pieces in the page as saveDownloadedFile does (ids are the bench's own);
// they are handed over as they are, never joined.
const buildSave = (size, seed, id) =>
  app.session.execute(
    `const [size, seed, id, dir] = arguments;
     const bytes = window.__fill(size, seed);
     const start = performance.now();
     const parts = VelmoSaveBench.byteListJsonParts(bytes);
     const head = '{"id":' + id + ',"cmd":"save_downloaded_file","args":{"fileName":"bench-' + id + '.bin","bytes":';
     window.__pieces = [head, ...parts, ',"downloadDir":' + JSON.stringify(dir) + '}}'];
     window.__save = { id, built: performance.now() - start, length: window.__pieces.reduce((n, p) => n + p.length, 0) };
     return window.__save;`,
    size, seed, id, saveDir,
  );

// Dispatches the built message once this script has returned, so the driver's answer is not held
// up, as the bridge does (every piece but the last as a call piece, then the call), and records
// when its reply arrives.
const dispatchSave = () =>
  app.session.execute(
    `setTimeout(() => {
       const pieces = window.__pieces, id = window.__save.id;
       window.__pieces = null;
       const dispatched = performance.now();
       const onReply = (event) => {
         const reply = JSON.parse(event.detail);
         if (reply.id !== id) return;
         document.removeEventListener("velmo:reply", onReply);
         window.__save.replied = performance.now() - dispatched;
         window.__save.reply = reply;
       };
       document.addEventListener("velmo:reply", onReply);
       const last = pieces.pop();
       for (const piece of pieces) document.dispatchEvent(new CustomEvent("velmo:call-piece", { detail: piece }));
       document.dispatchEvent(new CustomEvent("velmo:call", { detail: last }));
     }, 0);`,
  );

const savedReply = () => waitFor("the save's reply", () => app.session.execute("return window.__save.reply && window.__save"), { timeout: 120000, interval: 50 });

// Pings the GTK main loop through the display server (_NET_WM_PING to the panel's window, which
// GTK answers on the main thread) for `seconds`: the longest wait for an answer.
const pinger = join(out, "main_loop_ping");
execFileSync("gcc", ["-O2", join(repoRoot, "bench/main_loop_ping.c"), "-lX11", "-o", pinger]);
const panelWindow = listWindows(app.display).find((w) => w.title === "Velmo").id;
function pingMainLoop(seconds) {
  const ping = startProcess(pinger, [panelWindow, String(seconds)], { env: { DISPLAY: app.display } });
  return {
    result: ping.exited.then(() => {
      const line = ping.stdoutLines.find((l) => l.startsWith("longest"));
      if (!line) throw new Error(`main_loop_ping: ${ping.stderrLines.join(" ")}`);
      return Number(/longest ([\d.]+)/.exec(line)[1]);
    }),
  };
}

const results = { build: [], webPeak: [], total: [], uiPeak: [], longest: [], small: [], smallParse: [] };
for (let run = 0; run < runs; run++) {
  // Building the call's text in the page: time and the web process's peak above its resident set.
  const web = webProcess();
  resetPeak(web);
  const webBefore = kib(web, "VmRSS");
  const built = await buildSave(mib * MiB, 1234 + run, 1e6 + run);
  results.build.push(built.built);
  results.webPeak.push((kib(web, "VmHWM") - webBefore) / 1024);
  results.textMiB = built.length / MiB;
  resetPeak(ui);
  const uiBefore = kib(ui, "VmRSS");
  const watch = pingMainLoop(12);
  await dispatchSave();
  const save = await savedReply();
  const longest = await watch.result;
  if (!save.reply.ok) throw new Error(`save failed: ${save.reply.error}`);
  const expected = fill(mib * MiB, 1234 + run);
  if (!readFileSync(save.reply.value.path).equals(Buffer.from(expected.buffer))) throw new Error("saved bytes differ");
  results.total.push(save.built + save.replied);
  results.uiPeak.push((kib(ui, "VmHWM") - uiBefore) / 1024);
  results.longest.push(longest);

  // The smaller document: dispatch to reply against the page's JSON.parse of the same text.
  await buildSave(smallMib * MiB, 99 + run, 2e6 + run);
  results.smallParse.push(
    await app.session.execute(`const text = window.__pieces.join(""); const t = performance.now(); JSON.parse(text); return performance.now() - t;`),
  );
  await dispatchSave();
  const small = await savedReply();
  results.small.push(small.replied);
}

// The floor of the first row: one SAX parse of the same message text, natively.
const expected = fill(mib * MiB, 1234);
const messageFile = join(app.folders.root, "message.json");
writeFileSync(messageFile, `{"id":1,"cmd":"save_downloaded_file","args":{"fileName":"bench.bin","bytes":${JSON.stringify(Array.from(expected))},"downloadDir":null}}`);
const floorRuns = [];
for (let i = 0; i < runs; i++) {
  const { stderr } = spawnSync(nativeBench, ["floor", messageFile], { encoding: "utf8" });
  floorRuns.push(Number(/sax parse ([\d.]+) ms/.exec(stderr)[1]));
}
const text = results.textMiB;
const total = median(results.total) / 1000, floor = median(floorRuns) / 1000;
const uiPeak = median(results.uiPeak), longest = median(results.longest);
const build_ = median(results.build) / 1000, webPeak = median(results.webPeak);
const small = median(results.small), smallParse = median(results.smallParse);
console.log(`${mib} MiB document, ${text.toFixed(1)} MiB of message text; medians of ${runs} runs`);
const each = (values, digits = 0) => values.map((v) => v.toFixed(digits)).join(", ");
console.log(`page builds the call: ${(build_ * 1000).toFixed(0)} ms (runs: ${each(results.build)}), web process peak +${webPeak.toFixed(0)} MiB (${(webPeak / text).toFixed(2)}x the text; runs: ${each(results.webPeak)})`);
console.log(`dispatch to reply incl. building: ${(total * 1000).toFixed(0)} ms; UI process peak +${uiPeak.toFixed(0)} MiB; main thread held at most ${longest.toFixed(0)} ms`);
console.log(`native SAX parse of the text (floor): ${(floor * 1000).toFixed(0)} ms`);
console.log(`${smallMib} MiB: dispatch to reply ${small.toFixed(0)} ms; the page's JSON.parse of the text ${smallParse.toFixed(0)} ms`);
const budget = text + 2 * mib;
await stopAll();
reportRow({
  key: "save",
  measured: `${total.toFixed(2)} s, peak +${uiPeak.toFixed(0)} MiB, main thread held ≤ ${longest.toFixed(0)} ms`,
  floor: `${floor.toFixed(2)} s`,
  ratio: total / floor,
  goal: `≤ 2×; peak ≤ text + 2× file (${budget.toFixed(0)} MiB); main thread ≤ 100 ms`,
  within: total / floor <= 2 && uiPeak <= budget && longest <= 100,
});
reportRow({
  key: "page-build",
  measured: `${build_.toFixed(2)} s, web process +${webPeak.toFixed(0)} MiB (${(webPeak / text).toFixed(2)}× text)`,
  floor: "—",
  ratio: null,
  goal: "≤ 0.5 s, ≤ 2× text",
  within: build_ <= 0.5 && webPeak <= 2 * text,
});
reportRow({
  key: "dispatch-reply",
  measured: `${(small / 1000).toFixed(2)} s`,
  floor: `${(smallParse / 1000).toFixed(2)} s`,
  ratio: small / smallParse,
  goal: "≤ 1.5×",
  within: small / smallParse <= 1.5,
});
