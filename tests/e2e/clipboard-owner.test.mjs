// The watcher reads the pasteboard when the display server reports a new owner of the selection:
// new text copied by a new owner (xclip) and by an owner that already held it is still detected
// at the next 500 ms cycle.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { repoRoot, startProcess, stopAll, waitFor } from "./lib/harness.mjs";
import { startApp } from "./lib/app.mjs";

after(stopAll);

let app;

before(async () => {
  app = await startApp();
});

const shareLink = (id) => `https://chat.deepseek.com/a/chat/s/${id}`;

// Waits for the watcher's latest entry to be `text`: one cycle of 500 ms plus the read.
async function detected(t, text) {
  const start = Date.now();
  await waitFor(
    `the detection of ${text}`,
    async () => (await app.session.invoke("get_latest_clipboard")).value?.content === text,
    { timeout: 1500, interval: 25 },
  );
  t.diagnostic(`detected ${Date.now() - start} ms after the copy`);
}

test("text copied by a new owner is detected", async (t) => {
  for (const id of ["a1", "b2"]) {
    await app.setClipboard(shareLink(id));
    await detected(t, shareLink(id));
  }
});

test("new text set by the owner that already holds the selection is detected", async (t) => {
  const program = join(app.folders.root, "selection_owner");
  execFileSync("gcc", ["-O1", join(repoRoot, "tests/e2e/fixtures/selection_owner.c"), "-lX11", "-o", program]);
  const owner = startProcess(program, [], { env: { DISPLAY: app.display }, stdio: ["pipe", "pipe", "pipe"] });
  for (const [n, id] of [[1, "c3"], [2, "d4"], [3, "e5"]]) {
    owner.child.stdin.write(`${shareLink(id)}\n`);
    await owner.waitForLine(new RegExp(`^owned ${n}$`), 5000, { stream: "stdout" });
    await detected(t, shareLink(id));
  }
  assert.equal(owner.ended, undefined);
});
