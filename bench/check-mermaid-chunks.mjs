#!/usr/bin/env node
// Checks a built front end (default: dist/) for how the diagram library is split:
//  - the page's entry scripts and everything they import statically hold none of its code;
//  - its core is a chunk of its own, reached only through a dynamic import;
//  - the core fetches one chunk per kind of diagram on demand;
//  - KaTeX's fonts and style sheet and the code-token colours are in the built assets.
// Usage: node bench/check-mermaid-chunks.mjs [dist-dir]
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const mermaidVersion = createRequire(join(repo, "package.json"))("mermaid/package.json").version;

const staticImport = /(?:\bfrom|\bimport)\s*["'](\.{1,2}\/[^"']+\.js)["']/g;
const dynamicImport = /\bimport\(\s*["'`](\.{1,2}\/[^"'`]+\.js)["'`]\s*\)/g;

function importsOf(file, pattern) {
  const code = readFileSync(file, "utf8");
  return [...code.matchAll(pattern)].map((m) => resolve(dirname(file), m[1])).filter((f) => existsSync(f));
}

function closure(starts, follow) {
  const seen = new Set(starts);
  const queue = [...starts];
  while (queue.length > 0) {
    const file = queue.pop();
    for (const next of follow(file)) {
      if (!seen.has(next)) {
        seen.add(next);
        queue.push(next);
      }
    }
  }
  return seen;
}

/** Inspects a built front end; `problems` is empty when every rule holds. */
export function inspectDist(dir) {
  const problems = [];
  const root = resolve(dir);
  const html = readFileSync(join(root, "index.html"), "utf8");
  const entries = [...html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)].map((m) =>
    join(root, m[1].replace(/^\.?\//, "")),
  );
  const sheets = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)].map((m) =>
    join(root, m[1].replace(/^\.?\//, "")),
  );
  const assets = join(root, "assets");
  const jsFiles = readdirSync(assets).filter((f) => f.endsWith(".js")).map((f) => join(assets, f));

  const eager = closure(entries, (f) => importsOf(f, staticImport));
  const everything = closure(entries, (f) => [...importsOf(f, staticImport), ...importsOf(f, dynamicImport)]);

  // The core is the chunk that carries the library's version and its start-up option.
  const cores = jsFiles.filter((f) => {
    const code = readFileSync(f, "utf8");
    return code.includes(mermaidVersion) && code.includes("startOnLoad");
  });
  const core = cores.length === 1 ? cores[0] : null;
  if (core === null) problems.push(`expected one chunk holding the diagram library's core, found ${cores.length}`);

  let mermaidFiles = [];
  let diagramChunks = [];
  if (core !== null) {
    if (eager.has(core)) problems.push(`${basename(core)} is loaded with the page (static import chain)`);
    const loaders = [...eager].filter((f) => importsOf(f, dynamicImport).includes(core));
    if (loaders.length === 0) problems.push("no script of the page imports the diagram core dynamically");
    const fromCore = closure([core], (f) => [...importsOf(f, staticImport), ...importsOf(f, dynamicImport)]);
    mermaidFiles = [...fromCore].filter((f) => !eager.has(f));
    diagramChunks = importsOf(core, dynamicImport).filter((f) => /Diagram-/.test(basename(f)));
    if (diagramChunks.length < 10) problems.push(`only ${diagramChunks.length} diagram chunks fetched on demand by the core`);
    if (!everything.has(core)) problems.push("the diagram core is not reachable from the page");
  }
  for (const f of eager) {
    if (readFileSync(f, "utf8").includes(mermaidVersion) && readFileSync(f, "utf8").includes("startOnLoad"))
      problems.push(`${basename(f)}, loaded with the page, holds diagram library code`);
  }

  const fonts = readdirSync(assets).filter((f) => /^KaTeX_.*\.woff2$/.test(f));
  if (fonts.length < 10) problems.push(`expected KaTeX's fonts in assets/, found ${fonts.length} woff2 files`);
  const css = sheets.map((f) => readFileSync(f, "utf8")).join("\n");
  if (!/url\([^)]*KaTeX_Main-Regular[^)]*\.woff2/.test(css)) problems.push("the page's style sheet does not load KaTeX's fonts");
  if (!/\.katex-display/.test(css)) problems.push("the page's style sheet lacks KaTeX's rules");
  if (!/\.hljs-keyword/.test(css)) problems.push("the page's style sheet lacks the code-token colours");

  const rel = (f) => relative(root, f);
  return {
    entries: entries.map(rel),
    eager: [...eager].map(rel),
    core: core && rel(core),
    mermaidFiles: mermaidFiles.map(rel),
    diagramChunks: diagramChunks.map(rel),
    fonts: fonts.length,
    problems,
  };
}

function kib(dir, files) {
  return (files.reduce((n, f) => n + readFileSync(join(dir, f)).length, 0) / 1024).toFixed(0);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? join(repo, "dist");
  const r = inspectDist(dir);
  console.log(`page scripts loaded eagerly: ${r.eager.length} (${kib(dir, r.eager)} KiB)`);
  console.log(`diagram core: ${r.core ?? "none"}`);
  console.log(`diagram chunks on demand: ${r.mermaidFiles.length} files (${kib(dir, r.mermaidFiles)} KiB), ${r.diagramChunks.length} diagram kinds`);
  console.log(`KaTeX fonts (woff2): ${r.fonts}`);
  for (const p of r.problems) console.log(`FAIL: ${p}`);
  console.log(r.problems.length === 0 ? "chunk check passed" : "chunk check failed");
  process.exit(r.problems.length === 0 ? 0 : 1);
}
