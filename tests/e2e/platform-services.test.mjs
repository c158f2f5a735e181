// The access policy and the platform services the front end calls, on the real program: the
// store's files across a restart, the session tokens in the keyring across a restart, the HTTP
// client's scope against the stand-in service, and "_blank" links handed to the system's opener.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { filesContaining, findProgramPid, makeUserFolders, programEnv, recordingOpener, startDisplay, stopAll, waitFor } from "./lib/harness.mjs";
import { startKeyring, startSessionBus } from "./lib/desktop.mjs";
import { useService } from "./lib/service.mjs";
import { startSession } from "./lib/webdriver.mjs";

after(stopAll);

const service = useService();
let display, folders, bus, env, session, openLog;

const dataDir = () => join(folders.XDG_DATA_HOME, "com.velmo.desktop");

// The program, started by the driver on the same folders, bus and keyring each time.
async function startProgram() {
  session = await startSession(env);
  await session.switchToPage("convert-panel");
  await waitFor("the panel page", () => session.execute("return document.getElementById('root')?.childElementCount > 0"));
}

async function restartProgram() {
  await session.close();
  await waitFor("the program to end", () => findProgramPid(folders) === undefined, { timeout: 15000 });
  await startProgram();
}

async function call(cmd, args = {}) {
  return session.invoke(cmd, args);
}

async function ok(cmd, args = {}) {
  const reply = await call(cmd, args);
  assert.equal(reply.ok, true, `${cmd}: ${reply.error}`);
  return reply.value;
}

before(async () => {
  display = await startDisplay();
  folders = makeUserFolders();
  bus = await startSessionBus(folders);
  await startKeyring(bus, folders);
  const opener = recordingOpener(folders.root, { countArguments: true });
  openLog = opener.log;
  env = programEnv(display, folders, { ...bus.env, PATH: `${opener.path}:${process.env.PATH}` });
  await startProgram();
});

test("the policy: outside commands, windows and pages are refused by name; own commands are not", async () => {
  const refused = await call("window|set_size", { width: 10, height: 10 });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /window\|set_size/);
  assert.equal((await call("shell|execute", {})).ok, false);

  // A window whose label is none of the six may call the own commands but no platform command.
  await ok("window|create", { label: "stranger", url: "index.html#/float-notify", width: 320, height: 120 });
  await session.switchToPage("float-notify");
  const hide = await call("window|hide");
  assert.equal(hide.ok, false);
  assert.match(hide.error, /window\|hide/);
  assert.match(hide.error, /stranger/);
  assert.deepEqual(await ok("get_app_version"), "1.0.0");
  await session.switchToPage("convert-panel");
  assert.equal(await ok("get_app_version"), "1.0.0");
  assert.equal(typeof (await ok("window|scale_factor")), "number");
  assert.equal(await ok("window|title"), "Velmo");
});

test("HTTP: the service goes out, any other address is refused before a request", async () => {
  const rid = await ok("http|fetch", { method: "GET", url: `${service.origin}/v11/public/share-platforms`, headers: [], body: null });
  const head = await ok("http|fetch_send", { rid });
  assert.equal(head.status, 200);
  const { body } = await ok("http|fetch_read_body", { rid });
  assert.equal(JSON.parse(Buffer.from(body, "base64").toString("utf8")).success, true);

  // Another loopback host that counts every connection it gets.
  let connections = 0;
  const other = createServer((socket) => {
    connections++;
    socket.destroy();
  });
  await new Promise((resolve) => other.listen(0, "127.0.0.9", resolve));
  const elsewhere = `127.0.0.9:${other.address().port}`;

  const before = (await service.requests()).length;
  const host = new URL(service.origin).host;
  for (const url of [`http://${host}/v11/log`, `https://${elsewhere}/`, `http://${elsewhere}/`, `https://${host}@${elsewhere}/`]) {
    const reply = await call("http|fetch", { method: "GET", url, headers: [], body: null });
    assert.equal(reply.ok, false, url);
    assert.ok(reply.error.includes(url), reply.error);
  }
  assert.equal((await service.requests()).length, before);
  assert.equal(connections, 0);
  other.close();
});

test("the store: two-space JSON written only by save, kept across a restart", async () => {
  const file = join(dataDir(), "e2e-store.json");
  const rid = await ok("store|load", { path: "e2e-store.json", options: { autoSave: false } });
  await ok("store|set", { rid, key: "kept", value: { list: [1, "二"] } });
  assert.equal(existsSync(file), false);
  await ok("store|save", { rid });
  await ok("store|set", { rid, key: "unsaved", value: true });
  assert.equal(readFileSync(file, "utf8"), '{\n  "kept": {\n    "list": [\n      1,\n      "二"\n    ]\n  }\n}');

  await restartProgram();
  const again = await ok("store|load", { path: "e2e-store.json" });
  assert.deepEqual(await ok("store|get", { rid: again, key: "kept" }), { exists: true, value: { list: [1, "二"] } });
  assert.deepEqual(await ok("store|get", { rid: again, key: "unsaved" }), { exists: false, value: null });
});

test("the keyring: tokens written, read back after a restart, deleted, never in a file or a log line", async () => {
  // A pair the service takes: the restarted panel checks the stored token, and one it refuses is
  // deleted at once (a sign-out), which would race the reads below.
  const { access_token: token, refresh_token: refresh } = await service.client.signIn();
  await ok("keyring|set", { name: "access_token", value: token });
  await ok("keyring|set", { name: "refresh_token", value: refresh });
  const mark = session.stderrMark();
  await restartProgram();
  assert.equal(await ok("keyring|get", { name: "access_token" }), token);
  assert.equal(await ok("keyring|get", { name: "refresh_token" }), refresh);

  assert.deepEqual(filesContaining(folders.root, [token, refresh]), []);
  assert.equal(session.stderrLines.slice(mark).some((l) => l.includes(token) || l.includes(refresh)), false);

  await ok("keyring|delete", { name: "access_token" });
  await ok("keyring|delete", { name: "refresh_token" });
  assert.equal(await ok("keyring|get", { name: "access_token" }), null);
  assert.equal((await call("keyring|get", { name: "other" })).ok, false);
});

test('a "_blank" https link goes to the system handler and the page stays', async () => {
  const page = await session.url();
  await session.execute(`
    const a = document.createElement("a");
    a.id = "e2e-link"; a.href = "https://example.com/x?a=1&b=two"; a.target = "_blank"; a.textContent = "open";
    a.style = "position:fixed;left:10px;top:60px;z-index:99999;padding:10px;background:#fff";
    document.body.appendChild(a);`);
  await session.click(await session.find("#e2e-link"));
  const log = await waitFor("the opener to run", () => existsSync(openLog) && readFileSync(openLog, "utf8"));
  assert.equal(log, "1\nhttps://example.com/x?a=1&b=two\n");
  assert.equal(await session.url(), page);
  assert.equal(await session.execute("return !!document.getElementById('e2e-link')"), true);
});
