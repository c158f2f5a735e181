// The settings overlay and the download-and-save routine in the real program: the stored values
// shown, the clipboard switch reaching the native watcher (also after a restart), start at login
// as the XDG autostart entry, the GTK folder chooser, the version row, and saving files fetched
// from the stand-in's file host.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { binary, findProgramPid, listWindows, makeUserFolders, programEnv, sleep, startDisplay, stopAll, waitFor, xprop } from "./lib/harness.mjs";
import { setClipboard, startKeyring, startSessionBus } from "./lib/desktop.mjs";
import { useService } from "./lib/service.mjs";
import { startSession } from "./lib/webdriver.mjs";

after(stopAll);

const service = useService();
let display, folders, env, session, chosenDir;

const settingsFile = () => join(folders.XDG_DATA_HOME, "com.velmo.desktop", "settings.json");
const storedSettings = () => JSON.parse(readFileSync(settingsFile(), "utf8"));
const autostartEntry = () => join(folders.XDG_CONFIG_HOME, "autostart", "Velmo.desktop");

async function startProgram() {
  // Under load the driver now and then fails to get the panel's browsing context at start (a fault
  // of the automation start, not of anything tested here): one more attempt then.
  try {
    session = await startSession(env);
  } catch (error) {
    if (!/session not created/.test(error.message)) throw error;
    await waitFor("the failed start to end", () => findProgramPid(folders) === undefined, { timeout: 15000 });
    session = await startSession(env);
  }
  await session.switchToPage("convert-panel");
  await waitFor("the panel page", () => session.execute("return document.getElementById('root')?.childElementCount > 0"));
}

async function restartProgram() {
  await session.close();
  await waitFor("the program to end", () => findProgramPid(folders) === undefined, { timeout: 15000 });
  await startProgram();
}

async function ok(cmd, args = {}) {
  const reply = await session.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd}: ${reply.error}`);
  return reply.value;
}

// The overlay as the user reaches it: the panel header's gear button. Resolves once it has loaded.
async function openSettings() {
  await session.click(await session.waitForElement('.win-header__btn[aria-label="设置"]'));
  await waitFor("the settings to load", () =>
    session.execute(`return document.querySelector('.settings-row__input[aria-label="剪贴板监听"]')?.disabled === false`),
  );
}

async function closeSettings() {
  await session.click(await session.find('.settings-modal .overlay-close'));
  await waitFor("the overlay to close", async () => (await session.findAll(".settings-modal")).length === 0);
}

const switchState = (title) =>
  session.execute(
    `const input = document.querySelector('.settings-row__input[aria-label="' + arguments[0] + '"]');
     return { checked: input.checked, disabled: input.disabled };`,
    title,
  );

async function clickRow(title) {
  const rows = await session.findAll("label.settings-row");
  for (const row of rows) if ((await session.text(row)).startsWith(title)) return session.click(row);
  throw new Error(`no settings row ${title}`);
}

const folderRowText = async () => session.text(await session.find(".settings-row--directory .settings-row__desc"));

// Calls the page's own downloadAndSave, reached through the module that test builds add.
function downloadAndSave(url, format) {
  return session.executeAsync(
    `const [url, format, done] = arguments;
     import("/assets/e2e-modules.js")
       .then((page) => page.downloadAndSave(url, format))
       .then((saved) => done({ ok: true, saved }), (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
    url,
    format,
  );
}

before(async () => {
  display = await startDisplay();
  folders = makeUserFolders();
  const bus = await startSessionBus(folders);
  await startKeyring(bus, folders);
  env = programEnv(display, folders, bus.env);
  chosenDir = join(folders.root, "导出 files");
  mkdirSync(join(folders.XDG_DATA_HOME, "com.velmo.desktop"), { recursive: true });
  writeFileSync(
    settingsFile(),
    JSON.stringify({ clipboardListening: true, floatNotify: false, autostart: false, downloadDir: chosenDir }, null, 2),
  );
  await startProgram();
});

test("the overlay shows the stored settings and the version", async () => {
  await openSettings();
  assert.deepEqual(await switchState("剪贴板监听"), { checked: true, disabled: false });
  assert.deepEqual(await switchState("检测提醒"), { checked: false, disabled: false });
  assert.deepEqual(await switchState("开机自启"), { checked: false, disabled: false });
  assert.equal(await folderRowText(), chosenDir);
  const version = await session.find(".settings-row--version .settings-row__value");
  await waitFor("the version row", async () => (await session.text(version)) === "v1.0.0");
  await closeSettings();
});

test("downloadAndSave saves the file host's exact bytes into the chosen folder, numbers a second save, and writes nothing for a 404", async () => {
  const { access_token: token } = await service.client.signIn();
  const converted = await service.client.api("POST", "/v11/convert-to-image", {
    token,
    body: { answer: "# 周报\n\n| 项目 | 进度 |\n|---|---|\n| 桌面端 | 90% |\n", channel: "desktop" },
  });
  const { url } = converted.json.data;
  assert.ok(url.startsWith(`${service.fileHosts[0]}/`), url);
  const original = (await service.client.get(url)).body;

  const first = await downloadAndSave(url, "image");
  assert.deepEqual(first, { ok: true, saved: { fileName: "周报.png", path: join(chosenDir, "周报.png") } });
  const second = await downloadAndSave(url, "image");
  assert.deepEqual(second.saved, { fileName: "周报 (1).png", path: join(chosenDir, "周报 (1).png") });
  for (const saved of [first.saved, second.saved]) assert.ok(readFileSync(saved.path).equals(original), saved.fileName);
  // The downloads went out without credentials.
  const downloads = await service.requests({ host: "file1", method: "GET", path: new URL(url).pathname });
  assert.equal(downloads.filter((r) => r.headers.authorization !== undefined).length, 0);

  // A file the host does not have, under the same name.
  const missing = url.replace(/\/files\/[0-9a-f]+\//, "/files/0123456789abcdef/");
  assert.equal((await service.client.get(missing)).status, 404);
  assert.deepEqual(await downloadAndSave(missing, "image"), { ok: false, error: "下载失败" });
  assert.deepEqual(readdirSync(chosenDir).sort(), ["周报 (1).png", "周报.png"]);
});

// The GTK folder chooser: a dialog window of the program that was not there before.
function xdotool(...args) {
  const run = spawnSync("xdotool", args, { env: { PATH: process.env.PATH, DISPLAY: display }, encoding: "utf8" });
  assert.equal(run.status, 0, `xdotool ${args.join(" ")}: ${run.stderr}`);
}

async function waitForChooser(known) {
  return waitFor("the folder chooser", () =>
    listWindows(display).find(
      (w) => !known.has(w.id) && /_NET_WM_WINDOW_TYPE_DIALOG/.test(xprop(display, w.id, "_NET_WM_WINDOW_TYPE")),
    ),
  );
}

async function chooseFolder(keys) {
  const known = new Set(listWindows(display).map((w) => w.id));
  await session.click(await session.find(".settings-row__button"));
  const chooser = await waitForChooser(known);
  assert.match(xprop(display, chooser.id, "_NET_WM_STATE"), /_NET_WM_STATE_MODAL/);
  xdotool("windowfocus", "--sync", chooser.id);
  keys();
  await waitFor("the folder chooser to close", () => !listWindows(display).some((w) => w.id === chooser.id));
}

test("选择目录 opens the GTK folder chooser; cancelling keeps the folder, choosing stores it, 恢复默认 clears it", async () => {
  await openSettings();
  await chooseFolder(() => xdotool("key", "Escape"));
  assert.equal(await folderRowText(), chosenDir);
  assert.equal(storedSettings().downloadDir, chosenDir);

  const picked = join(folders.root, "picked");
  mkdirSync(picked);
  await chooseFolder(() => {
    xdotool("key", "ctrl+l");
    xdotool("type", "--delay", "20", picked);
    xdotool("key", "Return");
  });
  await waitFor("the chosen folder in the row", async () => (await folderRowText()) === picked);
  await waitFor("the chosen folder stored", () => storedSettings().downloadDir === picked);

  await session.click(await session.find(".settings-row__link"));
  await waitFor("the default folder in the row", async () => (await folderRowText()) === "默认下载目录");
  assert.equal((await session.findAll(".settings-row__link")).length, 0);
  await waitFor("the folder cleared in the file", () => storedSettings().downloadDir === null);
  await closeSettings();
});

test("开机自启 writes the XDG autostart entry, shows what the entry says, and removes it when switched off", async () => {
  assert.equal(existsSync(autostartEntry()), false);
  await openSettings();
  await clickRow("开机自启");
  await waitFor("the autostart entry", () => existsSync(autostartEntry()));
  const entry = readFileSync(autostartEntry(), "utf8");
  assert.match(entry, /^Name=Velmo$/m);
  assert.ok(entry.split("\n").some((line) => line.startsWith("Exec=") && line.includes(binary)), entry);
  assert.equal(await ok("is_autostart_enabled"), true);
  await waitFor("start at login stored", () => storedSettings().autostart === true);
  await closeSettings();

  // Removed behind the program's back: the overlay follows the entry, not the stored copy.
  rmSync(autostartEntry());
  await openSettings();
  assert.deepEqual(await switchState("开机自启"), { checked: false, disabled: false });
  assert.equal(storedSettings().autostart, true);

  await clickRow("开机自启");
  await waitFor("the autostart entry again", () => existsSync(autostartEntry()));
  await clickRow("开机自启");
  await waitFor("the autostart entry removed", () => !existsSync(autostartEntry()));
  assert.equal(await ok("is_autostart_enabled"), false);
  await waitFor("start at login stored off", () => storedSettings().autostart === false);
  await closeSettings();
});

const latestClipboard = async () => (await ok("get_latest_clipboard"))?.content;
// The watcher polls twice a second: three polls without a detection count as none.
const noDetectionWindow = 1500;

test("剪贴板监听 off stops the watcher's detection until it is on again, also after a restart", async () => {
  const link = (name) => `https://chat.deepseek.com/share/${name}`;
  await setClipboard(display, link("before-off"));
  await waitFor("the link detected", async () => (await latestClipboard()) === link("before-off"));

  await openSettings();
  await clickRow("剪贴板监听");
  assert.deepEqual(await switchState("检测提醒"), { checked: false, disabled: true });
  await waitFor("listening stored off", () => storedSettings().clipboardListening === false);
  await setClipboard(display, link("while-off"));
  await sleep(noDetectionWindow);
  assert.equal(await latestClipboard(), link("before-off"));
  await closeSettings();

  await restartProgram();
  await openSettings(); // loaded, so the stored switches have been pushed
  assert.deepEqual(await switchState("剪贴板监听"), { checked: false, disabled: false });
  await setClipboard(display, link("after-restart"));
  await sleep(noDetectionWindow);
  assert.notEqual(await latestClipboard(), link("after-restart"));

  await clickRow("剪贴板监听");
  await waitFor("the link detected once listening is on", async () => (await latestClipboard()) === link("after-restart"));
  assert.equal(storedSettings().clipboardListening, true);
  assert.deepEqual(await switchState("检测提醒"), { checked: false, disabled: false });
  await closeSettings();
});
