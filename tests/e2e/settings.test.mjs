// The settings overlay and the download-and-save routine in the real program: the stored values
// shown, the clipboard switch reaching the native watcher (also after a restart), start at login
// as the XDG autostart entry, the GTK folder chooser, the version row, and saving files fetched
// from the stand-in's file host.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { binary, findProgramPid, listWindows, makeUserFolders, programEnv, sleep, startDisplay, stopAll, waitFor } from "./lib/harness.mjs";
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
  session = await startSession(env);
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
  assert.equal(await session.text(await session.find(".settings-row--version .settings-row__value")), "v1.0.0");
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
