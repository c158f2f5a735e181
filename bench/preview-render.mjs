#!/usr/bin/env node
// Preview benchmark in the program's own web engine (WebKitGTK, through WebKitWebDriver and its
// MiniBrowser): builds bench/preview, checks the chunk split, serves the page on loopback and
// measures the first render of ~200 KiB of Markdown (at once, and once the workers that a link's
// parse starts are ready) and the re-render after a one-character edit. It checks that every
// render drew the DOM of the one-pass render, that a page without diagrams never requests the
// diagram library, and that the first diagram does. The page is built with the app's worker settings (vite.config.ts), so the
// preview parses in its workers as in the program. The one-pass figure renders the same text with the
// same plugins and components in one React render on the page alone: it shares the formula and
// highlighting work of the preview, not its workers or its slicing. Figures follow the machine's load:
// compare the two figures of one run. Needs the Debian packages webkit2gtk-driver and xvfb.
// Then the per-feature rows (bench/preview/rowInputs.ts): each kind of text at each of its sizes on a
// fresh page once the workers are ready — the viewport filled, the whole document drawn, the longest
// task on the page's thread — with the growth per doubling of the size, reported as ROW lines.
// Last, the first preview after launch: the corpus copied as Markdown in a fresh browser (a web
// process of its own, no workers started before the render), the viewport filled.
// Usage: node bench/preview-render.mjs [--loads N] [--edits N] [--cold-loads N] [--rows name,…|cold|none] [--rows-only]
import react from "@vitejs/plugin-react";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { build, loadConfigFromFile } from "vite";
import { inspectDist } from "./check-mermaid-chunks.mjs";
import { median, reportRow } from "./rows.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "..");
const out = join(repo, "build", "bench-preview");
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const loads = arg("--loads", 5);
const editsPerLoad = arg("--edits", 10);
const coldLoads = arg("--cold-loads", 3);
const rowsArg = process.argv.includes("--rows") ? process.argv[process.argv.indexOf("--rows") + 1] : "all";
const rowsOnly = process.argv.includes("--rows-only");

if (!process.env.DISPLAY) {
  // WebKitGTK needs a display: run again under a private X server.
  const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1280x1024x24", process.execPath, ...process.argv.slice(1)], {
    stdio: "inherit",
  });
  process.exit(r.status ?? 1);
}

const miniBrowser = [
  process.env.VELMO_MINIBROWSER,
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
  "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
].find((p) => p && existsSync(p));
if (!miniBrowser) throw new Error("MiniBrowser not found (Debian package libwebkit2gtk-4.1-0)");

// 1. Build the bench page (workers as the app builds them) and check how it is split.
const app = await loadConfigFromFile({ command: "build", mode: "production" }, join(repo, "vite.config.ts"));
await build({
  configFile: false,
  root: here + "/preview",
  base: "./",
  plugins: [react()],
  worker: app.config.worker,
  logLevel: "warn",
  build: { outDir: out, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
});
const split = inspectDist(out);
if (split.problems.length > 0) throw new Error("chunk check failed:\n" + split.problems.join("\n"));

// 2. Serve it on loopback, remembering every path asked for.
const requested = [];
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".woff": "font/woff", ".ttf": "font/ttf" };
const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
  requested.push(path);
  const file = resolve(out, "." + (path === "/" ? "/index.html" : path));
  if (!file.startsWith(out + sep) || !existsSync(file)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream", "cache-control": "no-store" });
  res.end(readFileSync(file));
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const pageUrl = `http://127.0.0.1:${server.address().port}/index.html`;

// 3. Start the driver and a browser session.
const freePort = await new Promise((ok) => {
  const s = createServer().listen(0, "127.0.0.1", () => {
    const { port } = s.address();
    s.close(() => ok(port));
  });
});
const driver = spawn("WebKitWebDriver", [`--port=${freePort}`, "--host=127.0.0.1"], { stdio: "ignore" });
const wd = `http://127.0.0.1:${freePort}`;
async function call(method, path, body) {
  const res = await fetch(wd + path, { method, headers: { "content-type": "application/json" }, body: body && JSON.stringify(body) });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}
for (let i = 0; ; i += 1) {
  try {
    if ((await call("GET", "/status")).ready) break;
  } catch {
    if (i > 100) throw new Error("WebKitWebDriver did not start");
  }
  await new Promise((ok) => setTimeout(ok, 100));
}

/** A browser session: a MiniBrowser of its own, with a web process of its own. */
async function openSession() {
  const id = (
    await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } } },
    })
  ).sessionId;
  const s = `/session/${id}`;
  await call("POST", `${s}/timeouts`, { script: 120000 });
  await call("POST", `${s}/window/rect`, { width: 1280, height: 1000 });
  const run = (fn, ...args) =>
    call("POST", `${s}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
        (async () => { while (!window.bench) await new Promise((r) => setTimeout(r, 10)); return window.bench.${fn}(...arguments[0]); })()
          .then(done, (e) => done({ error: String(e) }));`,
      args: [args],
    });
  return { s, run, close: () => call("DELETE", s).catch(() => {}) };
}

let session = null;
try {
  session = await openSession();
  if (!rowsOnly) await measureCorpus(session.run, session.s);
  await measureRows(session.run, session.s);
  await session.close();
  session = null;
  if (rowsArg === "all" || rowsArg.split(",").includes("cold")) await measureCold();
} finally {
  if (session) await session.close();
  driver.kill();
  server.close();
}

// The conversation corpus: first renders, edits, the one-pass floor and the diagram checks.
async function measureCorpus(run, s) {
  // 4. Fresh page loads: first render, then one-character edits.
  const first = [];
  const warm = [];
  const edits = [];
  const onePass = [];
  let info = null;
  for (let i = 0; i < loads; i += 1) {
    await call("POST", `${s}/url`, { url: `${pageUrl}?load=${i}` });
    const f = await run("first");
    if (f.error) throw new Error(f.error);
    first.push(f);
    info ??= { bytes: await call("POST", `${s}/execute/sync`, { script: "return window.bench.bytes", args: [] }), nodes: f.nodes };
    for (let j = 0; j < editsPerLoad; j += 1) edits.push(await run("edit"));
    await call("POST", `${s}/url`, { url: `${pageUrl}?prepared=${i}` });
    const w = await run("preparedFirst");
    if (w.error) throw new Error(w.error);
    warm.push(w);
    await call("POST", `${s}/url`, { url: `${pageUrl}?one-pass=${i}` });
    onePass.push(await run("onePass"));
  }

  // 5. Network: nothing of the diagram library so far; the first diagram fetches it.
  const fetchedMermaid = () => split.mermaidFiles.filter((f) => requested.includes("/" + f));
  const beforeDiagram = fetchedMermaid();
  const valid = await run("diagram", "graph TD\n  A[复制回答] --> B{检测}\n  B --> C[转换]");
  const afterDiagram = fetchedMermaid();
  const invalid = await run("diagram", "graph TD\n  A --> B[unclosed");
  // The preview draws what one render of the whole text draws.
  const doms = new Set([...first, ...warm, ...onePass].map((r) => r.dom));
  const sameDom = doms.size === 1;
  const diagramOk =
    beforeDiagram.length === 0 && valid.svg && afterDiagram.includes(split.core) && invalid.fallback && invalid.stray === 0;

  // 6. Report.
  const stats = (values) => {
    const v = [...values].sort((a, b) => a - b);
    const median = v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
    return `median ${median.toFixed(1)} ms (min ${v[0].toFixed(1)}, max ${v[v.length - 1].toFixed(1)}, n=${v.length})`;
  };
  const ua = await call("POST", `${s}/execute/sync`, { script: "return navigator.userAgent", args: [] });
  console.log(`engine: WebKitGTK (${ua})`);
  console.log(`corpus: ${(info.bytes / 1024).toFixed(1)} KiB of Markdown, ${info.nodes} elements rendered`);
  console.log(`first render, fresh page — first screenful to next frame: ${stats(first.map((r) => r.frame))}`);
  console.log(`first render, fresh page — whole document drawn: ${stats(first.map((r) => r.whole))}`);
  console.log(`workers started as a link's parse starts, fresh page — until ready: ${stats(warm.map((r) => r.start))}`);
  console.log(`first render once they are ready — first screenful to next frame: ${stats(warm.map((r) => r.frame))}`);
  console.log(`first render once they are ready — whole document drawn: ${stats(warm.map((r) => r.whole))}`);
  console.log(`one-pass render of the same text, fresh page, for comparison: ${stats(onePass.map((r) => r.whole))}`);
  console.log(`re-render after one-character edit — to next frame: ${stats(edits.map((r) => r.frame))}`);
  console.log(`re-render after one-character edit — whole document drawn: ${stats(edits.map((r) => r.whole))}`);
  console.log(`diagram library requested before the first diagram: ${beforeDiagram.length} files`);
  console.log(`after the first diagram: ${afterDiagram.length} of ${split.mermaidFiles.length} diagram files (core ${afterDiagram.includes(split.core) ? "fetched" : "NOT fetched"})`);
  console.log(`valid diagram drawn: ${valid.svg}; invalid diagram shown as source: ${invalid.fallback}; stray elements: ${invalid.stray}`);
  console.log(diagramOk ? "diagram loading check passed" : "diagram loading check FAILED");
  console.log(sameDom ? "same DOM as the one-pass render: yes" : `same DOM as the one-pass render: NO (${[...doms].join(", ")})`);
  process.exitCode = diagramOk && sameDom ? 0 : 1;
}

// The per-feature rows: one fresh page per text and size.
async function measureRows(run, s) {
  if (rowsArg === "none") return;
  await call("POST", `${s}/url`, { url: `${pageUrl}?rows` });
  const names = await run("rowNames");
  const wanted = rowsArg === "all" ? names : rowsArg.split(",").filter((name) => names.includes(name));
  for (const name of wanted) {
    const { label, unit, sizes } = await run("rowInfo", name);
    const results = [];
    for (const size of sizes) {
      await call("POST", `${s}/url`, { url: `${pageUrl}?row=${name}&size=${size}` });
      const r = await run("row", name, size);
      if (r.error) throw new Error(r.error);
      results.push({ size, ...r });
      console.log(`row ${name}, ${size} ${unit} (${(r.chars / 1024).toFixed(1)} K chars): viewport filled ${r.viewport.toFixed(0)} ms, whole ${r.whole.toFixed(0)} ms, longest task ${r.longestTask.toFixed(0)} ms`);
    }
    // Growth of the whole-document time per doubling of the text, from the smallest size to the largest.
    const growth = (a, b) => Math.pow(b.whole / a.whole, 1 / Math.log2(b.chars / a.chars));
    const steps = results.slice(1).map((r, i) => growth(results[i], r));
    const worstStep = steps.length ? Math.max(...steps) : null;
    const per200k = Math.max(...results.map((r) => (r.whole / r.chars) * 200 * 1024));
    const viewport = Math.max(...results.map((r) => r.viewport));
    const longest = Math.max(...results.map((r) => r.longestTask));
    console.log(`row ${name}: growth per doubling ${steps.map((g) => "×" + g.toFixed(2)).join(", ") || "—"}`);
    reportRow({
      key: `preview-row-${name}`,
      label: `preview: ${label} (${sizes.join(" / ")} ${unit})`,
      action: `preview: ${label} (${sizes.join(" / ")} ${unit})`,
      measured: results.map((r) => `${r.viewport.toFixed(0)}/${r.whole.toFixed(0)}/${r.longestTask.toFixed(0)}`).join("; ") + " ms (viewport/whole/longest task)",
      floor: "—",
      ratio: worstStep,
      goal: "viewport ≤ 300 ms; whole ≤ 1.5 s per 200 KiB, ≤ 2.2× per doubling; no task > 100 ms",
      within: viewport <= 300 && per200k <= 1500 && (worstStep === null || worstStep <= 2.2) && longest <= 100,
    });
  }
}

// The first preview after launch: copied Markdown in a web process that has drawn nothing yet and
// has no workers (the render starts them), one fresh browser per load; the viewport filled.
async function measureCold() {
  const sizes = [200, 1024];
  const results = [];
  for (const size of sizes)
    for (let i = 0; i < coldLoads; i += 1) {
      const fresh = await openSession();
      try {
        await call("POST", `${fresh.s}/url`, { url: `${pageUrl}?cold=${size}-${i}` });
        const r = await fresh.run("coldRow", "plain", size);
        if (r.error) throw new Error(r.error);
        results.push({ size, ...r });
        console.log(`first preview in a fresh web process, ${size} KiB (${(r.chars / 1024).toFixed(1)} K chars): viewport filled ${r.viewport.toFixed(0)} ms, whole ${r.whole.toFixed(0)} ms, longest task ${r.longestTask.toFixed(0)} ms`);
      } finally {
        await fresh.close();
      }
    }
  const medianOf = (size, field) => median(results.filter((r) => r.size === size).map((r) => r[field]));
  const viewport = Math.max(...sizes.map((size) => medianOf(size, "viewport")));
  reportRow({
    key: "preview-first-after-launch",
    value: viewport,
    unit: "ms",
    measured: sizes.map((size) => `${size} KiB: ${medianOf(size, "viewport").toFixed(0)}/${medianOf(size, "whole").toFixed(0)}/${medianOf(size, "longestTask").toFixed(0)}`).join("; ") +
      ` ms (viewport/whole/longest task, median of ${coldLoads} fresh web processes)`,
    floor: "—",
    ratio: null,
    goal: "viewport ≤ 300 ms",
    within: viewport <= 300,
    action: "copy Markdown, first preview after launch: the viewport filled",
  });
}
