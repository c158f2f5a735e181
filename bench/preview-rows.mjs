// The preview's rows for bench/run.mjs: the corpus and the per-feature rows of preview-render.mjs,
// then the panel's own (manual editing, memory) in the real program, preview-panel.mjs.
await import("./preview-render.mjs");
await import("./preview-panel.mjs");
