#!/usr/bin/env node
// The preview in the real program's panel (WebDriver on the built program, private display and
// folders, as the end-to-end tests run it): a long Markdown text copied, then edited by hand.
//   - typing in manual editing: keys sent through WebDriver (the engine's own key events) into the
//     panel's text area holding the text, against a plain text area of the same text and size in
//     the same page over the short preview, typed the same way before the long text is copied: the
//     longest time the page's thread gave no timer a turn, and the time per key (keydown to the
//     frame after its input);
//   - leaving manual editing ("预览"): from the click to the drawn preview, against the first
//     preview of the same text;
//   - the web process's memory (RSS and PSS, /proc/<pid>/smaps_rollup): with the panel idle before
//     anything was copied, with a short text previewed, then the long text, and once the short
//     text replaced it; and the longest stall of the page's thread from that copy on.
// Usage: node bench/preview-panel.mjs [--chars N] [--keys N] [--settle S]
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { rolldown } from "rolldown";
import { descendants, sleep, stopAll, waitFor } from "../tests/e2e/lib/harness.mjs";
import { startApp } from "../tests/e2e/lib/app.mjs";
import { startService } from "../tests/e2e/lib/service.mjs";
import { panelPage } from "../tests/e2e/lib/panel.mjs";
import { reportRow } from "./rows.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
  options: { chars: { type: "string", default: "1000000" }, keys: { type: "string", default: "20" }, settle: { type: "string", default: "20" } },
});
const targetChars = Number(options.chars);
const keys = Number(options.keys);
const settleMs = Number(options.settle) * 1000;

// The bench corpus (bench/preview/corpus.ts), bundled for node.
async function corpusModule() {
  const bundle = await rolldown({ input: join(here, "preview", "corpus.ts"), platform: "node" });
  const { output } = await bundle.generate({ format: "esm" });
  return import("data:text/javascript;base64," + Buffer.from(output[0].code).toString("base64"));
}
const { conversation } = await corpusModule();
// UTF-8 bytes run ahead of characters in the corpus (Chinese text): grow the byte target to the characters asked for.
let long = conversation(targetChars);
for (let bytes = targetChars; long.length < targetChars; ) long = conversation((bytes = Math.ceil(bytes * (targetChars / long.length) * 1.02)));
const short = "## 短回答\n\n**要点**：一段很短的文字。\n";

const kib = (kB) => kB / 1024;
/** RSS and PSS (kB) of the program's web processes, and how many threads they run. */
function webMemory(programPid) {
  let rss = 0, pss = 0, threads = 0;
  for (const pid of descendants(programPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+) kB/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
      threads += readdirSync(`/proc/${pid}/task`).length;
    } catch {}
  }
  return { rss, pss, threads };
}

// In the page: the longest gap between timer turns and the time per key, from `start` to `stop`.
const probeScript = `
  const area = document.querySelector(arguments[0]);
  const probe = { gaps: 0, longest: 0, keys: [], down: 0, beating: true };
  let last = performance.now();
  const beat = () => {
    const now = performance.now();
    probe.longest = Math.max(probe.longest, now - last);
    last = now;
    if (probe.beating) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  area.addEventListener("keydown", () => { probe.down = performance.now(); }, { capture: true });
  area.addEventListener("input", () => {
    const down = probe.down;
    requestAnimationFrame(() => setTimeout(() => probe.keys.push(performance.now() - down), 0));
  }, { capture: true });
  window.__probe = probe;`;
const readProbe = `const p = window.__probe; p.beating = false; return { longest: p.longest, keys: p.keys };`;

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/**
 * Types `count` characters into the element matching `css` through WebDriver, after a few keys
 * that are not counted (the first edit of a long text costs the engine more, in any text area);
 * → the page's probe.
 */
async function typeInto(session, css, count) {
  const element = await session.waitForElement(css);
  await session.command("POST", `/element/${element}/value`, { text: "预热" });
  await sleep(500);
  await session.execute(probeScript, css);
  const started = Date.now();
  await session.command("POST", `/element/${element}/value`, { text: "字ab".repeat(Math.ceil(count / 3)).slice(0, count) });
  // The last key's frame.
  await sleep(200);
  return { ...(await session.execute(readProbe)), wall: Date.now() - started };
}

/**
 * Waits for the preview to show `marker` and be drawn whole; → ms from the page's `since` (a
 * performance.now() reading in the page) to the frame after.
 */
async function drawnAfter(session, marker, sinceScript) {
  return session.executeAsync(
    `const [marker, done] = arguments;
     const since = (${sinceScript})();
     const check = () => {
       const preview = document.querySelector(".md-preview");
       if (preview && !preview.getAttribute("aria-busy") && preview.textContent.includes(marker))
         requestAnimationFrame(() => done(performance.now() - since));
       else setTimeout(check, 5);
     };
     check();`,
    marker,
  );
}

let service;
try {
  service = await startService({ busyTimeout: 0 });
} catch (error) {
  console.error(`(the stand-in service is not running: ${error.message.split("\n")[0]})`);
}
try {
  const app = await startApp();
  const { session } = app;
  await session.command("POST", "/timeouts", { script: 300000 });
  const page = panelPage(session);
  const pid = await app.pid();
  await sleep(3000);
  const idle = webMemory(pid);
  // The short text first: the size before a large preview, with the preview's code, fonts and
  // workers in use once, as they are after it.
  await app.setClipboard(short);
  await drawnAfter(session, "短回答", "() => 0");
  await sleep(3000);
  const before = webMemory(pid);

  // The floor of typing: a plain text area of the long text alone, laid over the short preview.
  await session.execute(`const host = document.querySelector(".cv-preview__content"), area = document.createElement("textarea");
    area.className = "cv-manual bench-plain"; area.value = arguments[0];
    area.style.cssText = "position:absolute;left:0;top:0;width:" + host.clientWidth + "px;height:" + host.clientHeight + "px;z-index:2;";
    host.appendChild(area);`, long);
  await sleep(1000);
  const plainTyping = await typeInto(session, ".bench-plain", keys);
  await session.execute(`document.querySelector(".bench-plain").remove();`);
  await sleep(1000);

  // The long text copied: the panel previews it (timed from its first change of the preview).
  await session.execute(`window.__copied = new Promise((resolve) => new MutationObserver((_, o) => {
    if (!document.querySelector(".md-preview")?.textContent.includes(arguments[0])) { o.disconnect(); resolve(performance.now()); } }).observe(document.body, { childList: true, subtree: true }));`, "短回答");
  await app.setClipboard(long);
  const firstPreview = await drawnAfter(session, "EDITME", "() => 0");
  const firstStart = await session.executeAsync("window.__copied.then(arguments[0])");
  const firstMs = firstPreview - firstStart;
  console.log(`first preview of the copied text (${long.length} characters): ${firstMs.toFixed(0)} ms to drawn whole`);
  await sleep(2000);
  const large = webMemory(pid);

  // Manual editing: the panel's text area, then a plain one of the same text in its place.
  await page.click("手动编辑", ".cv-preview__label");
  await session.waitForElement(".cv-manual");
  await sleep(1000);
  const panelTyping = await typeInto(session, ".cv-manual", keys);
  await sleep(1000);
  const typed = await session.execute("return document.querySelector('.cv-manual').value.length");
  const gap = (t) => `longest gap ${t.longest.toFixed(0)} ms, per key median ${median(t.keys).toFixed(0)} / max ${Math.max(...t.keys).toFixed(0)} ms (${t.keys.length} keys, ${(t.wall / keys).toFixed(0)} ms each through WebDriver)`;
  console.log(`typing in the panel's text area: ${gap(panelTyping)}`);
  console.log(`typing in a plain text area:     ${gap(plainTyping)}`);

  // Leaving manual editing: from the click on "预览" to the drawn preview of the edited text.
  await session.execute(`window.__leave = {};
    document.addEventListener("click", () => {
      const leave = window.__leave;
      leave.click = performance.now();
      new MutationObserver((_, o) => {
        if (document.querySelector(".cv-manual")) return;
        o.disconnect();
        leave.commit = performance.now() - leave.click;
        requestAnimationFrame(() => { leave.frame = performance.now() - leave.click; });
      }).observe(document.body, { childList: true, subtree: true });
    }, { capture: true, once: true });`);
  await page.click("预览", ".cv-preview__label");
  const leaveMs = await drawnAfter(session, "EDITME", "() => window.__leave.click");
  const leave = await session.execute("return window.__leave");
  console.log(`web process threads: before ${before.threads}, long text shown ${large.threads}`);
  console.log(`leaving manual editing: ${leaveMs.toFixed(0)} ms to the drawn preview (text area gone ${leave.commit?.toFixed(0)} ms, next frame ${leave.frame?.toFixed(0)} ms)`);
  await sleep(2000);
  const edited = webMemory(pid);

  // A short text replaces the long one; the page's thread is watched meanwhile (the memory given
  // back must not freeze the panel).
  await session.execute(`const beat = { longest: 0, last: performance.now(), on: true };
    const tick = () => { const now = performance.now(); beat.longest = Math.max(beat.longest, now - beat.last); beat.last = now; if (beat.on) setTimeout(tick, 0); };
    setTimeout(tick, 0); window.__beat = beat;`);
  await app.setClipboard(short);
  await drawnAfter(session, "短回答", "() => 0");
  const samples = [];
  for (let waited = 0; waited < settleMs; waited += 1000) {
    await sleep(1000);
    samples.push(webMemory(pid));
  }
  const after = samples[samples.length - 1];
  const stalled = await session.execute("const b = window.__beat; b.on = false; return b.longest;");

  console.log(`text: ${long.length} characters (${(Buffer.byteLength(long) / 1024).toFixed(0)} KiB); typed ${keys} keys, text area then ${typed}`);
  const mb = (m) => `${kib(m.rss).toFixed(0)}/${kib(m.pss).toFixed(0)}`;
  console.log(`longest stall of the page's thread from the short text's copy to the last sample: ${stalled.toFixed(0)} ms`);
  console.log(`web process (MB RSS/PSS): idle ${mb(idle)}, short text first ${mb(before)}, long text shown ${mb(large)}, after editing ${mb(edited)}, short text ${mb(after)} (each second: ${samples.map((m) => `${kib(m.pss).toFixed(0)}/${m.threads}`).join(" ")} PSS/threads)`);

  const stall = panelTyping.longest - plainTyping.longest;
  reportRow({
    key: "preview-manual-typing", value: panelTyping.longest, unit: "ms", floorValue: plainTyping.longest,
    measured: `longest stall ${panelTyping.longest.toFixed(0)} ms, per key ${median(panelTyping.keys).toFixed(0)} ms (${long.length} chars)`,
    floor: `plain text area, same text: ${plainTyping.longest.toFixed(0)} ms, per key ${median(plainTyping.keys).toFixed(0)} ms`,
    ratio: panelTyping.longest / plainTyping.longest, goal: "stall ≤ plain + 50 ms", within: stall <= 50,
    action: "type in manual editing of a 1M-character text",
    why: "both are the same text area; the rest is the spread of the runs",
  });
  reportRow({
    key: "preview-leave-manual", value: leaveMs, unit: "ms", floorValue: firstMs,
    measured: `${leaveMs.toFixed(0)} ms to the drawn preview`, floor: `first preview of the same text: ${firstMs.toFixed(0)} ms`,
    ratio: leaveMs / firstMs, goal: "≤ 300 ms (only the edited run renders again)", within: leaveMs <= 300,
    action: "leave manual editing (预览) after typing in a 1M-character text",
    why: "the floor draws the whole text; leaving draws only the edited run into the preview kept laid out beneath the text area",
  });
  const grown = kib(after.pss - before.pss);
  reportRow({
    key: "preview-memory", value: kib(after.pss), unit: "MB PSS", floorValue: kib(before.pss),
    measured: `web process ${mb(before)} → ${mb(large)} → ${mb(after)} MB RSS/PSS (short text / long text / short text again ${settleMs / 1000} s later; the page's thread stalled ${stalled.toFixed(0)} ms at most meanwhile)`,
    floor: `the web process showing the short text before the long one: ${kib(before.pss).toFixed(0)} MB PSS (idle before anything was copied: ${mb(idle)} MB RSS/PSS)`,
    ratio: after.pss / before.pss, goal: "short text: ≤ before + 50 MB (RSS and PSS)",
    within: grown <= 50 && kib(after.rss - before.rss) <= 50,
    action: "show a short text after a long one: the web process's memory",
  });
} finally {
  await stopAll();
}
