// The preview's rows for bench/run.mjs: the corpus and the per-feature rows of preview-render.mjs.
await import("./preview-render.mjs");
