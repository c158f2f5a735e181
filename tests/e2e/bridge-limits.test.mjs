// What a hostile page could send over the bridge, on the real program: messages nested too deep
// are answered with an error, and a download folder whose name is not UTF-8 is refused before
// anything is written. The program answers the next call each time. Also a long message handed
// over in pieces (the JSON-array form of a save), with a short call sent meanwhile, and a document
// sent as bytes beside the call, as the page saves one.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { stopAll } from "./lib/harness.mjs";
import { startApp } from "./lib/app.mjs";

after(stopAll);

let app;

before(async () => {
  app = await startApp();
});

/**
 * Sends `prefix` + `depth` nested arrays + `suffix` as one bridge message and
 * resolves with the first reply whose id is `id` (null: a reply that could not name the call).
 */
function sendNested(prefix, depth, suffix, id) {
  return app.session.send("velmo:call", prefix + "[".repeat(depth) + "]".repeat(depth) + suffix, id);
}

async function assertStillAnswering() {
  const reply = await app.session.invoke("get_app_version");
  assert.deepEqual(reply, { id: reply.id, ok: true, value: "1.0.0" });
}

test("a call whose id is 60,000 nested arrays is answered with an error", async () => {
  const reply = await sendNested('{"cmd":"get_app_version","id":', 60000, "}", null);
  assert.equal(reply.ok, false);
  assert.match(reply.error, /nested deeper than 64 levels/);
  await assertStillAnswering();
});

test("store|set with a value nested 60,000 deep is refused, naming the call", async () => {
  const id = 424242;
  const reply = await sendNested(`{"id":${id},"cmd":"store|set","args":{"path":"settings.json","key":"k","value":`, 60000, "}}", id);
  assert.equal(reply.ok, false);
  assert.match(reply.error, /nested deeper than 64 levels/);
  await assertStillAnswering();
});

test("a download folder named with Latin-1 bytes is refused before writing", async () => {
  // XDG_DOWNLOAD_DIR="$HOME/Téléchargements" written in Latin-1, as an old configuration may hold it.
  const name = Buffer.from("T\xe9l\xe9chargements", "latin1");
  const folder = Buffer.concat([Buffer.from(`${app.folders.HOME}/`), name]);
  mkdirSync(folder);
  writeFileSync(
    join(app.folders.XDG_CONFIG_HOME, "user-dirs.dirs"),
    Buffer.concat([Buffer.from('XDG_DOWNLOAD_DIR="$HOME/'), name, Buffer.from('"\n')]),
  );
  const reply = await app.session.invoke("save_downloaded_file", { fileName: "report.docx", bytes: [1, 2, 3], downloadDir: null });
  assert.equal(reply.ok, false);
  assert.equal(reply.error, "下载文件夹的路径不是有效的 UTF-8 文本");
  assert.deepEqual(readdirSync(folder), []);
  await assertStillAnswering();
});

test("a document sent in pieces of the message is saved byte for byte, and a call sent meanwhile is answered too", async () => {
  const folder = join(app.folders.root, "pieces");
  const replies = await app.session.executeAsync(
    `const [folder, done] = arguments;
     const bytes = new Uint8Array(3 << 20);
     for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + (i >> 9)) & 255;
     const numbers = JSON.stringify(Array.from(bytes));
     // Cut as the page cuts it, and once more through a name's surrogate pair.
     const pieces = ['{"id":5150,"cmd":"save_downloaded_file","args":{"fileName":"\u{1F600}'.slice(0, -1),
                     '\u{1F600}'.slice(-1) + 'x.bin","bytes":'];
     for (let at = 0; at < numbers.length; at += 900000) pieces.push(numbers.slice(at, at + 900000));
     pieces.push(',"downloadDir":' + JSON.stringify(folder) + '}}');
     const order = [];
     const onReply = (event) => {
       const reply = JSON.parse(event.detail);
       if (reply.id !== 5150 && reply.id !== 5151) return;
       order.push(reply);
       if (order.length === 2) {
         document.removeEventListener("velmo:reply", onReply);
         done(order);
       }
     };
     document.addEventListener("velmo:reply", onReply);
     const last = pieces.pop();
     for (const piece of pieces) document.dispatchEvent(new CustomEvent("velmo:call-piece", { detail: piece }));
     document.dispatchEvent(new CustomEvent("velmo:call", { detail: last }));
     document.dispatchEvent(new CustomEvent("velmo:call", { detail: '{"id":5151,"cmd":"get_app_version","args":{}}' }));`,
    folder,
  );
  // The short call goes over while the long one's parts are still on their way.
  const save = replies.find((r) => r.id === 5150);
  assert.deepEqual(replies.find((r) => r.id === 5151), { id: 5151, ok: true, value: "1.0.0" });
  assert.equal(save.ok, true, save.error);
  assert.equal(save.value.fileName, "\u{1F600}x.bin");
  const saved = readFileSync(save.value.path);
  assert.equal(saved.length, 3 << 20);
  assert.ok(saved.every((byte, i) => byte === ((i * 31 + (i >> 9)) & 255)));
  await assertStillAnswering();
});

/** In the page, as its bridge does: opens an upload of `size` bytes and resolves with the reply. */
const openUpload = (id, size) => app.session.send("velmo:upload", JSON.stringify({ id, size }), id);

/**
 * POSTs the bytes from `from` to `to` of the pattern below to the upload, as a body that starts at
 * `from` (or at `path`'s own offset): [status, text].
 */
const sendBody = (token, from, to, path = `${token}/${from}`) =>
  app.session.executeAsync(
    `const [path, from, to, done] = arguments;
     const bytes = new Uint8Array(to - from);
     for (let i = from; i < to; i++) bytes[i - from] = (i * 31 + (i >> 9)) & 255;
     fetch("/.bridge/upload/" + path, { method: "POST", body: bytes })
       .then(async (response) => done([response.status, await response.text()]), (error) => done([0, String(error)]));`,
    path,
    from,
    to,
  );

test("a document sent as bytes beside the call is saved byte for byte; uploads that do not fit are refused", async () => {
  const size = (5 << 20) + 3;
  const opened = await openUpload(6001, size);
  assert.equal(opened.ok, true, opened.error);
  const token = opened.value;
  // The bodies in any order, each where it starts.
  const starts = [];
  for (let at = 0; at < size; at += 2 << 20) starts.unshift(at);
  for (const at of starts) assert.deepEqual(await sendBody(token, at, Math.min(size, at + (2 << 20))), [200, ""]);
  const folder = join(app.folders.root, "uploaded");
  const call = { id: 6002, cmd: "save_downloaded_file", args: { fileName: "up.bin", downloadDir: folder }, uploads: { bytes: token } };
  const reply = await app.session.send("velmo:call", JSON.stringify(call), 6002);
  assert.equal(reply.ok, true, reply.error);
  const saved = readFileSync(reply.value.path);
  assert.equal(saved.length, size);
  assert.ok(saved.every((byte, i) => byte === ((i * 31 + (i >> 9)) & 255)));

  // Taken once; a body longer than announced, or for no upload, is refused.
  assert.deepEqual(await sendBody(token, 0, 1), [400, "no such upload"]);
  const small = await openUpload(6003, 4);
  assert.deepEqual(await sendBody(small.value, 0, 5), [400, "upload longer than announced"]);
  const overlapped = await openUpload(6005, 8);
  assert.deepEqual(await sendBody(overlapped.value, 0, 4), [200, ""]);
  assert.deepEqual(await sendBody(overlapped.value, 3, 8), [400, "upload bodies overlap"]);
  const unplaced = await openUpload(6006, 8);
  assert.deepEqual(await sendBody(unplaced.value, 0, 8, unplaced.value), [400, "an upload body names where it starts"]);
  const huge = await openUpload(6004, 200 << 20);
  assert.deepEqual(huge, { id: 6004, ok: false, error: `upload larger than ${100 << 20} bytes` });
  await assertStillAnswering();
});
