// The program's spine: the panel window, the single instance, hide on close, the process entry,
// the embedded front end and the bridge, on the real program under Xvfb.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { readdirSync, readlinkSync } from "node:fs";
import {
  binary, findProgramPid, listWindows, makeUserFolders, procStatus, programEnv, startDisplay, startProcess,
  stopAll, waitFor, windowInfo, xprop, sleep,
} from "./lib/harness.mjs";
import { startSession } from "./lib/webdriver.mjs";
import { policyText } from "../../tools/content_security_policy.mjs";

// The deployment origins the Makefile builds the program with.
const buildOrigins = {
  service: process.env.VELMO_SERVICE_ORIGIN ?? "https://127.0.0.1:47443",
  file1: process.env.VELMO_FILE_HOST_1 ?? "https://127.0.0.2:47443",
  file2: process.env.VELMO_FILE_HOST_2 ?? "https://127.0.0.3:47443",
};

after(stopAll);

let display, folders, env, session;

before(async () => {
  display = await startDisplay();
  folders = makeUserFolders();
  env = programEnv(display, folders);
  session = await startSession(env);
});

const panels = () => listWindows(display).filter((w) => w.title === "Velmo");

function secondLaunch(args = []) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: "ignore", cwd: folders.HOME });
    child.on("exit", (code, signal) => resolve({ code, signal }));
  });
}

// A launch from a folder named "caf\xe9" with the argument "r\xe9sum\xe9.docx": Latin-1 bytes,
// not UTF-8, as a shell in such a folder passes them on.
function latin1Launch() {
  const script = 'dir="$(printf "%s/caf\\351" "$HOME")"; mkdir -p "$dir" && cd "$dir" && exec "$0" "$(printf "r\\351sum\\351.docx")"';
  return new Promise((resolve) => {
    const child = spawn("sh", ["-c", script, binary], { env, stdio: "ignore", cwd: folders.HOME });
    child.on("exit", (code, signal) => resolve({ code, signal }));
  });
}

test("the panel: one undecorated 900×680 window titled Velmo, centred, on the embedded entry page", async () => {
  const [panel] = await waitFor("the panel window", () => (panels().length ? panels() : undefined));
  assert.equal(panels().length, 1);
  const info = windowInfo(display, panel.id);
  assert.equal(info.mapState, "IsViewable");
  assert.deepEqual([info.width, info.height, info.x, info.y], [900, 680, (1920 - 900) / 2, (1080 - 680) / 2]);
  // GTK marks a window without decorations through the Motif hints (flags 2 = decorations, value 0).
  assert.match(xprop(display, panel.id, "_MOTIF_WM_HINTS"), /= 0x2, 0x0, 0x0/);
  assert.match(xprop(display, panel.id, "WM_NORMAL_HINTS"), /minimum size: 900 by 680/);
  assert.equal(await session.url(), "velmo://localhost/index.html#/convert-panel");
  assert.equal(await session.title(), "Velmo");
  // The entry script renders into the root a moment after the page has loaded.
  await waitFor("the page to render", () => session.execute("return document.getElementById('root').childElementCount > 0"));
});

test("the embedded front end: entry page for unknown paths, typed scripts and styles, the table's CSP", async () => {
  const answers = await session.executeAsync(`
    const done = arguments[0];
    const paths = ["/", "/no/such/file", "/convert-panel", "/index.html"];
    const scripts = [...document.querySelectorAll("script[src], link[rel=stylesheet]")].map((e) => e.getAttribute("src") ?? e.getAttribute("href"));
    Promise.all([...paths, ...scripts].map(async (p) => {
      const r = await fetch(p);
      const body = await r.text();
      return [p, r.headers.get("content-type"), r.headers.get("content-security-policy"), body.includes('<div id="root">')];
    })).then(done, (e) => done(String(e)));`);
  assert.ok(Array.isArray(answers), String(answers));
  // The page carries the same policy in a <meta>, without what only a header can say.
  const meta = await session.execute("return document.querySelector('meta[http-equiv=Content-Security-Policy]')?.content");
  assert.equal(meta, policyText(buildOrigins, { meta: true }));
  assert.doesNotMatch(meta, /frame-ancestors/);
  for (const [path, type, csp, isEntry] of answers) {
    assert.equal(csp, policyText(buildOrigins), path);
    if (path.endsWith(".js")) assert.equal(type, "text/javascript", path);
    else if (path.endsWith(".css")) assert.equal(type, "text/css", path);
    else {
      assert.equal(type, "text/html", path);
      assert.ok(isEntry, `${path} serves the entry page`);
    }
  }
});

test("the bridge: a JSON result, a text error, and native events reach the listening page", async () => {
  const version = await session.invoke("get_app_version");
  assert.deepEqual([version.ok, version.value], [true, "1.0.0"]);
  const unknown = await session.invoke("Get_app_version");
  assert.equal(unknown.ok, false);
  assert.match(unknown.error, /Get_app_version/);

  const received = await session.executeAsync(`
    const done = arguments[0];
    const call = (id, cmd, args) => document.dispatchEvent(new CustomEvent("velmo:call", { detail: JSON.stringify({ id, cmd, args }) }));
    document.addEventListener("velmo:event", (e) => done(JSON.parse(e.detail)));
    document.addEventListener("velmo:reply", (e) => { if (JSON.parse(e.detail).id === 71) call(72, "event|emit", { event: "e2e-ping", payload: { n: 1 } }); });
    call(71, "event|listen", { event: "e2e-ping" });`);
  assert.deepEqual(received, { event: "e2e-ping", payload: { n: 1 } });
});

test("a frame of another origin cannot reach the bridge", async () => {
  await session.execute(`
    const frame = document.createElement("iframe");
    frame.id = "foreign";
    // A document of an origin of its own (the policy lets no other site's page into a frame).
    frame.sandbox = "allow-scripts";
    frame.srcdoc = "<p>foreign</p>";
    document.body.appendChild(frame);`);
  await waitFor("the frame", () => session.execute("return document.getElementById('foreign').contentWindow !== null"));
  await sleep(300);
  await session.switchToFrame(await session.find("#foreign"));
  const seen = await session.executeAsync(`
    const done = arguments[0];
    let parentDocument = "reachable";
    try { parent.document.dispatchEvent(new CustomEvent("velmo:call", { detail: JSON.stringify({ id: 5, cmd: "get_app_version", args: {} }) })); }
    catch (e) { parentDocument = "blocked"; }
    let replied = false;
    document.addEventListener("velmo:reply", () => { replied = true; });
    document.dispatchEvent(new CustomEvent("velmo:call", { detail: JSON.stringify({ id: 6, cmd: "get_app_version", args: {} }) }));
    const handler = typeof window.webkit === "undefined" ? "none" : String(window.webkit.messageHandlers?.velmo);
    setTimeout(() => done({ parentDocument, replied, handler }), 500);`);
  await session.switchToParentFrame();
  assert.deepEqual(seen, { parentDocument: "blocked", replied: false, handler: "none" });
  // The top page's own world does not see the native handler either; only the isolated relay does.
  assert.equal(await session.execute("return typeof window.webkit"), "undefined");
  await session.execute("document.getElementById('foreign').remove()");
});

test("process entry: main thread named main, SIGPIPE ignored", async () => {
  const pid = await waitFor("the program's pid", () => findProgramPid(folders));
  const status = procStatus(pid);
  assert.match(status, /^Name:\s+main$/m);
  const ignored = BigInt("0x" + /^SigIgn:\s+([0-9a-f]+)$/m.exec(status)[1]);
  assert.equal((ignored >> 12n) & 1n, 1n, "SIGPIPE (13) is ignored");
});

test("close hides the panel; a second launch exits 0 and brings back the same page", async () => {
  const [panel] = panels();
  await session.execute("window.__pageState = 'kept'");
  const closed = await session.invoke("window|close");
  assert.equal(closed.ok, true, JSON.stringify(closed));
  await waitFor("the panel to be hidden", () => windowInfo(display, panel.id).mapState === "IsUnMapped");
  assert.ok(findProgramPid(folders), "the program keeps running");

  const launch = await secondLaunch(["--some-option", "/a/path", "https://example.com/x"]);
  assert.equal(launch.code, 0);
  await waitFor("the panel to be shown again", () => windowInfo(display, panel.id).mapState === "IsViewable");
  assert.equal(panels().length, 1, "no second window");
  assert.equal(await session.execute("return window.__pageState"), "kept");

  // A second launch while the panel is shown only brings it forward.
  assert.equal((await secondLaunch()).code, 0);
  assert.equal(panels().length, 1);

  // Arguments and a folder that are not UTF-8 hand over all the same.
  assert.equal((await session.invoke("window|close")).ok, true);
  await waitFor("the panel to be hidden", () => windowInfo(display, panel.id).mapState === "IsUnMapped");
  assert.deepEqual(await latin1Launch(), { code: 0, signal: null });
  await waitFor("the panel to be shown again", () => windowInfo(display, panel.id).mapState === "IsViewable");
  assert.equal(panels().length, 1);
});

test("closed standard descriptors are reopened on /dev/null", async () => {
  const own = makeUserFolders();
  const ownEnv = programEnv(display, own);
  const child = spawn("sh", ["-c", `exec "$0" <&- >&- 2>&-`, binary], { env: ownEnv, stdio: "ignore", detached: true });
  try {
    const pid = await waitFor("the program", () => findProgramPid(own));
    await waitFor("its descriptors", () => readlinkSync(`/proc/${pid}/fd/2`));
    for (const fd of [0, 1, 2]) assert.equal(readlinkSync(`/proc/${pid}/fd/${fd}`), "/dev/null", `fd ${fd}`);
  } finally {
    process.kill(-child.pid, "SIGKILL");
  }
});

test("SIGTERM ends the program, which leaves nothing in its runtime folder", async () => {
  const own = makeUserFolders();
  const term = startProcess(binary, [], { env: programEnv(display, own) });
  // The web process extension it carries is written there while it runs.
  await waitFor("the extension's folder", () => readdirSync(own.XDG_RUNTIME_DIR).some((n) => n.startsWith("velmo-page-guard-")));
  // Its own window: the session's program shows one with the same title on this display.
  const ownWindow = () => {
    const pid = findProgramPid(own);
    return pid && listWindows(display).some((w) => w.title === "Velmo" && xprop(display, w.id, "_NET_WM_PID").endsWith(` ${pid}`));
  };
  await waitFor("its window", ownWindow, { timeout: 20000 });
  await sleep(500);
  // To the program alone, as `kill` would: a signal to the whole group also ends the web views'
  // helper processes, and WebKit aborts when one of them dies while being started.
  term.child.kill("SIGTERM");
  const ended = await term.exited;
  assert.equal(ended.code, 0);
  assert.deepEqual(readdirSync(own.XDG_RUNTIME_DIR).filter((n) => n.startsWith("velmo-page-guard-")), []);
});
