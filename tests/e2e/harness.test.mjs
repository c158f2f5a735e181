// The end-to-end harness on the real program: the stand-in service, the panel's page read and
// clicked, the float-notify window, the program's standard error, and clean-up after a failure.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { listWindows, repoRoot, sleep, stopAll, waitFor } from "./lib/harness.mjs";
import { solidPng, watchRootMessages } from "./lib/desktop.mjs";
import { useService } from "./lib/service.mjs";
import { startApp } from "./lib/app.mjs";

after(stopAll);

const service = useService();
let app;

before(async () => {
  app = await startApp();
});

test("the panel's header: title and window buttons; minimise and maximise reach the window manager", async () => {
  const { session, display } = app;
  await session.switchToPage("convert-panel");
  // The panel draws its header once the session's first check has ended.
  const title = await waitFor("the header", () => session.execute("return document.querySelector('.win-header__title')?.textContent"));
  assert.equal(title, "Velmo");
  const labels = await session.execute(
    `return [...document.querySelectorAll(".win-header .win-header__ctl")].map((b) => b.getAttribute("aria-label"))`,
  );
  assert.deepEqual(labels, ["最小化", "最大化", "关闭"]);

  // Without a window manager the requests themselves are what the program's clicks produce.
  const [panel] = listWindows(display).filter((w) => w.title === "Velmo");
  const root = await watchRootMessages(display);
  for (const [label, request] of [
    ["最小化", "WM_CHANGE_STATE"],
    ["最大化", "_NET_WM_STATE"],
  ]) {
    assert.ok(!root.messages.some((m) => m.type === request), `no ${request} before the click`);
    await session.click(await session.find(`.win-header button[aria-label="${label}"]`));
    const message = await root.waitFor(request, panel.id);
    assert.equal(Number(message.window), Number(panel.id));
  }
});

test("the web views trust the stand-in: its login page loads in a frame of the panel and posts to it", async () => {
  const { session } = app;
  await session.switchToPage("convert-panel");
  const url = `${service.origin}/user/index/login-panel-simple?embed=1&source=desktop&device_id=e2e-harness`;
  const posted = await session.executeAsync(
    `const [url, done] = arguments;
     const timer = setTimeout(() => done({ error: "no message from the frame" }), 10000);
     addEventListener("message", (event) => {
       if (event.data?.type !== "login_content_height") return;
       clearTimeout(timer);
       done({ origin: event.origin, height: event.data.height });
     });
     const frame = document.createElement("iframe");
     frame.id = "stand-in-login";
     frame.src = url;
     document.body.appendChild(frame);`,
    url,
  );
  await session.execute(`document.getElementById("stand-in-login")?.remove()`);
  assert.equal(posted.origin, service.origin, JSON.stringify(posted));
  assert.ok(posted.height > 0);
  const requests = await service.requests({ path: "/user/index/login-panel-simple" });
  assert.deepEqual(
    requests.map((r) => [r.host, r.method, r.query.device_id]),
    [["origin", "GET", "e2e-harness"]],
  );
});

test("a copied share link opens float-notify; an image, an empty pasteboard and ill-formed text are no failure", async () => {
  const { session } = app;
  await app.setClipboard("https://chat.deepseek.com/share/abc123");
  await session.switchToPage("float-notify");
  assert.equal(new URL(await session.url()).hash, "#/float-notify");
  await session.waitForElement("#root > *");
  await session.switchToPage("convert-panel");
  assert.equal(new URL(await session.url()).hash, "#/convert-panel");

  // Nothing to detect and nothing failed: the watcher says nothing, however many cycles pass.
  const mark = session.stderrMark();
  await app.setClipboard(solidPng(16, 16), { type: "image/png" });
  await sleep(4 * 500);
  await app.clearClipboard();
  await sleep(4 * 500);
  // Text whose last bytes are not UTF-8 is read with a replacement character, without GTK's warnings.
  const link = "https://chat.deepseek.com/share/inv4lid";
  await app.setClipboard(Buffer.concat([Buffer.from(`${link} `), Buffer.from([0xff, 0xfe])]), { type: "UTF8_STRING" });
  await waitFor("the link before the ill-formed bytes", async () => (await session.invoke("get_latest_clipboard")).value?.content === link);
  assert.equal((await session.invoke("read_clipboard_text")).value, `${link} \uFFFD\uFFFD`);
  const said = session.stderrLines.slice(mark).filter((l) => /^\[clipboard\]|Gdk-|Gtk-|UTF8_STRING|UTF-8/.test(l));
  assert.deepEqual(said, []);
});

test("a failing test file leaves none of the processes it started", async () => {
  const fixture = join(repoRoot, "tests", "e2e", "fixtures", "failing-app.mjs");
  const out = join(app.folders.root, "fixture.json");
  const run = await promisify(execFile)(process.execPath, ["--test", fixture], {
    // Without the runner's own variables, so that the fixture runs as a test file of its own.
    env: { ...Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith("NODE_TEST"))), VELMO_E2E_FIXTURE_OUT: out },
    timeout: 60000,
  }).catch((error) => error);
  assert.notEqual(run.code ?? 0, 0, "the fixture's test fails");
  const { pids } = JSON.parse(readFileSync(out, "utf8"));
  // Xvfb, the bus, the keyring, xclip, xev, the driver, the program and its web processes.
  assert.ok(pids.length >= 9, JSON.stringify(pids));
  const alive = pids.filter((pid) => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
    } catch {
      return false;
    }
  });
  assert.deepEqual(alive, []);
});
