// Runs the end-to-end test files. The stand-in service's ports are fixed by the build, so two files
// can share a machine only in separate network namespaces: where `unshare -n -m` works (root), files run
// side by side, each in a namespace of its own; elsewhere one at a time. A file's output is printed
// whole when it ends, and one closing line counts the tests of all files.
//
//   node tests/e2e/run.mjs [file …]      (default: every tests/e2e/*.test.mjs)
//   VELMO_E2E_JOBS=N                     files at once (default: half the cores, at most 4)
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join, relative } from "node:path";

const here = dirname(new URL(import.meta.url).pathname);
const files = process.argv.length > 2
  ? process.argv.slice(2)
  : readdirSync(here).filter((f) => f.endsWith(".test.mjs")).sort().map((f) => join(here, f));

// Each file also gets a folder of X server sockets of its own: web processes in WebKit's sandbox reach
// the display through that folder, which X servers of other files would otherwise share.
if (!existsSync("/tmp/.X11-unix")) {
  mkdirSync("/tmp/.X11-unix");
  chmodSync("/tmp/.X11-unix", 0o1777);
}
const isolate = 'ip link set lo up && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec "$@"';
const isolated = spawnSync("unshare", ["-n", "-m", "sh", "-c", isolate, "sh", "true"], { stdio: "ignore" }).status === 0;
const wanted = Number(process.env.VELMO_E2E_JOBS) || Math.min(4, Math.max(1, Math.floor(availableParallelism() / 2)));
const jobs = isolated ? wanted : 1;
console.log(`# e2e: ${files.length} files, ${jobs} at once${isolated ? ", one network namespace each" : ""}`);

function runFile(file) {
  const node = [process.execPath, "--test", "--test-concurrency=1", "--test-reporter=tap", file];
  const [command, args] = isolated
    ? ["unshare", ["-n", "-m", "sh", "-c", isolate, "sh", ...node]]
    : [node[0], node.slice(1)];
  return new Promise((resolve) => {
    const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("close", (code) => {
      const count = (name) => Number(output.match(new RegExp(`^# ${name} (\\d+)$`, "m"))?.[1] ?? 0);
      resolve({ file, code, output, pass: count("pass"), fail: count("fail") });
    });
  });
}

const queue = [...files];
const results = [];
await Promise.all(
  Array.from({ length: Math.min(jobs, files.length) }, async () => {
    while (queue.length) {
      const result = await runFile(queue.shift());
      process.stdout.write(`\n# ── ${relative(process.cwd(), result.file)} (exit ${result.code})\n${result.output}`);
      results.push(result);
    }
  }),
);

const passed = results.reduce((n, r) => n + r.pass, 0);
// A file that failed without a failing test (a crash before its tests ran) counts as one failure.
const failed = results.reduce((n, r) => n + (r.fail || (r.code !== 0 ? 1 : 0)), 0);
for (const r of results) if (r.code !== 0) console.log(`# failed: ${relative(process.cwd(), r.file)}`);
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
